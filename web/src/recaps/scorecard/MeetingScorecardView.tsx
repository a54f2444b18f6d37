// A meeting's review: headline, summary and topics, the key points, then decisions, action
// items, open questions and what needs attention, each only when there is something.
import { EvidenceItem, EvidenceRow } from './Evidence';
import { EVIDENCE_HINT } from './InterviewScorecardView';
import type { KeyPoint, MeetingScorecard } from './types';
import styles from './scorecard.module.css';

function Points({ title, points }: { title: string; points: readonly KeyPoint[] }) {
  if (points.length === 0) return null;
  return (
    <section className={styles.section}>
      <h3>{title}</h3>
      <ul className={styles.items}>
        {points.map((p, i) => (
          <EvidenceItem key={`${i}-${p.text}`} text={p.text} evidence={p.evidence} />
        ))}
      </ul>
    </section>
  );
}

export function MeetingScorecardView({ scorecard }: { scorecard: MeetingScorecard }) {
  return (
    <div className={styles.view} data-testid="meeting-scorecard">
      <section className={styles.heroCard}>
        <h2 className={styles.headline}>{scorecard.headline}</h2>
        {scorecard.summary && <p>{scorecard.summary}</p>}
        {scorecard.topics.length > 0 && (
          <div className={styles.topics}>
            {scorecard.topics.map((t, i) => (
              <span key={`${i}-${t}`} className={styles.topic}>
                {t}
              </span>
            ))}
          </div>
        )}
      </section>

      <section className={styles.section}>
        <h3>Key points</h3>
        <p className={styles.hint}>{EVIDENCE_HINT}</p>
        {scorecard.keyPoints.length === 0 ? (
          <p className={styles.muted}>No specific points were pulled out of this conversation.</p>
        ) : (
          <ul className={styles.items}>
            {scorecard.keyPoints.map((p, i) => (
              <EvidenceItem key={`${i}-${p.text}`} text={p.text} evidence={p.evidence} />
            ))}
          </ul>
        )}
      </section>

      <Points title="Decisions" points={scorecard.decisions} />
      {scorecard.actionItems.length > 0 && (
        <section className={styles.section}>
          <h3>Action items</h3>
          <ul className={styles.items}>
            {scorecard.actionItems.map((a, i) => (
              <EvidenceItem key={`${i}-${a.text}`} text={a.text} evidence={a.evidence}>
                {a.owner && <span className={styles.owner}>{a.owner}</span>}
              </EvidenceItem>
            ))}
          </ul>
        </section>
      )}
      <Points title="Open questions" points={scorecard.openQuestions} />
      {scorecard.moments.length > 0 && (
        <section className={styles.section}>
          <h3>Needs attention</h3>
          <ul className={styles.evidenceRows}>
            {scorecard.moments.map((e, i) => (
              <EvidenceRow key={`${i}-${e.quote}`} evidence={e} />
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
