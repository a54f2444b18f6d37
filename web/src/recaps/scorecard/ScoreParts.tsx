// The score dial and the score bars of a review.
import { scoreTone } from './tone';
import styles from './scorecard.module.css';

const DIAL = 76;
const STROKE = 6;

export function ScoreDial({ score }: { score: number }) {
  const r = (DIAL - STROKE) / 2;
  const length = 2 * Math.PI * r;
  const { tone } = scoreTone(score);
  return (
    <div className={styles.dial} data-testid="score-dial" data-tone={tone}>
      <svg width={DIAL} height={DIAL} viewBox={`0 0 ${DIAL} ${DIAL}`} aria-hidden="true">
        <circle cx={DIAL / 2} cy={DIAL / 2} r={r} fill="none" strokeWidth={STROKE} className={styles.dialTrack} />
        <circle
          cx={DIAL / 2}
          cy={DIAL / 2}
          r={r}
          fill="none"
          strokeWidth={STROKE}
          strokeLinecap="round"
          strokeDasharray={`${(length * score) / 5} ${length}`}
          transform={`rotate(-90 ${DIAL / 2} ${DIAL / 2})`}
          className={styles[`ring_${tone}`]}
        />
      </svg>
      <div className={styles.dialText}>
        <strong>{score}</strong>
        <span>out of 5</span>
      </div>
    </div>
  );
}

export function ScoreBar({ label, score, comment }: { label: string; score: number; comment: string }) {
  const { tone } = scoreTone(score);
  return (
    <div className={styles.bar}>
      <div className={styles.barHead}>
        <span>{label}</span>
        <span>{score}/5</span>
      </div>
      <div className={styles.barTrack}>
        <div className={`${styles.barFill} ${styles[`fill_${tone}`]}`} style={{ width: `${(score / 5) * 100}%` }} />
      </div>
      {comment && <p className={styles.muted}>{comment}</p>}
    </div>
  );
}
