// The "Feedback" tab after a check: the call with its score, what worked, what cost points,
// hints one at a time with a small diagram each, and the answer to study.
import { useState } from 'react';
import { Button, Markdown } from '../../ui';
import { AnswerActions } from './DesignGuide';
import { firstMermaid, mermaidBlock } from './guide';
import { ModelAnswer } from '../answers/ModelAnswer';
import type { DesignVerdict } from './verdict';
import styles from './design.module.css';

function List({ title, items }: { title: string; items: readonly string[] }) {
  if (items.length === 0) return null;
  return (
    <section className={styles.card}>
      <h3 className={styles.cardTitle}>{title}</h3>
      <ul className={styles.list}>
        {items.map((item, i) => (
          <li key={`${i}-${item}`}>{item}</li>
        ))}
      </ul>
    </section>
  );
}

export function DesignFeedback({
  verdict,
  answer,
  onAddDiagram,
}: {
  verdict: DesignVerdict;
  // What is shown as the answer after this grade.
  answer: string;
  onAddDiagram: (mermaid: string) => void;
}) {
  const [hintsShown, setHintsShown] = useState(1);
  const architecture = firstMermaid(answer);

  return (
    <div className={styles.stack} data-testid="design-feedback">
      {verdict.passed && (
        <p className={styles.passed} role="status">
          Passed: score {verdict.score}/5. Nice work!
        </p>
      )}
      <div className={styles.row}>
        <span className={styles.badge} data-tone={verdict.passed ? 'pass' : 'fail'}>
          {verdict.passed ? 'Pass' : 'Needs work'}
        </span>
        <span className={styles.badge} data-testid="design-score">
          {verdict.score}/5
        </span>
      </div>
      {verdict.feedback && <p className={styles.feedback}>{verdict.feedback}</p>}
      <List title="What you did well" items={verdict.strengths} />
      <List title={verdict.score < 5 ? 'Why not 5/5: work on these' : 'Stretch improvements'} items={verdict.improvements} />

      {verdict.hints.length > 0 && (
        <section className={styles.card}>
          <h3 className={styles.cardTitle}>Hints</h3>
          {verdict.hints.slice(0, hintsShown).map((hint, i) => {
            const diagram = verdict.hintDiagrams[i] ?? '';
            return (
              <div key={`${i}-${hint}`} className={styles.hint} data-testid="design-hint">
                <p>
                  <strong>{i + 1}.</strong> {hint}
                </p>
                {diagram && (
                  <>
                    <Markdown>{mermaidBlock(diagram)}</Markdown>
                    <Button size="sm" variant="ghost" onClick={() => onAddDiagram(diagram)}>
                      Add to canvas
                    </Button>
                  </>
                )}
              </div>
            );
          })}
          {hintsShown < verdict.hints.length && (
            <Button size="sm" variant="ghost" onClick={() => setHintsShown((n) => n + 1)}>
              Next hint
            </Button>
          )}
        </section>
      )}

      {answer && (
        <section className={styles.card} data-testid="design-answer">
          <div className={styles.row}>
            <h3 className={styles.cardTitle}>Answer</h3>
            <AnswerActions markdown={answer} />
          </div>
          {architecture && (
            <Button size="sm" onClick={() => onAddDiagram(architecture)}>
              Add architecture to canvas
            </Button>
          )}
          <ModelAnswer markdown={answer} category="system_design" />
        </section>
      )}
    </div>
  );
}
