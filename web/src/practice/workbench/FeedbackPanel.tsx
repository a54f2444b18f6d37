// A grade: the pass banner, the badge with the score, the feedback and what to work on.
import { useState } from 'react';
import { AlertBanner } from '../../ui';
import type { WorkbenchFeedback } from './verdict';
import styles from './workbench.module.css';

export function FeedbackPanel({ feedback }: { feedback: WorkbenchFeedback }) {
  const [dismissed, setDismissed] = useState<WorkbenchFeedback | null>(null);
  return (
    <div className={styles.feedback} data-testid="workbench-feedback">
      {feedback.passed && dismissed !== feedback && (
        <AlertBanner variant="success" title={`Passed: score ${feedback.score}/5. Nice work!`} onDismiss={() => setDismissed(feedback)} />
      )}
      <div className={styles.badges}>
        <span className={styles.badge} data-pass={feedback.passed}>
          {feedback.passed ? 'Pass' : 'Needs work'}
        </span>
        <span className={styles.score}>{feedback.score}/5</span>
      </div>
      {feedback.feedback && <p>{feedback.feedback}</p>}
      {feedback.strengths.length > 0 && (
        <>
          <h4>What you did well</h4>
          <ul>
            {feedback.strengths.map((s, i) => (
              <li key={i}>{s}</li>
            ))}
          </ul>
        </>
      )}
      {feedback.improvements.length > 0 && (
        <>
          <h4>{feedback.passed ? 'Stretch improvements' : 'Why not 5/5: work on these'}</h4>
          <ul>
            {feedback.improvements.map((s, i) => (
              <li key={i}>{s}</li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}
