// Static mock-ups of the product's screens for the onboarding and the tours: shapes in the
// program's colours, no real data. They animate gently unless the user asked for less motion.
import styles from './tour.module.css';
import type { Illustration as Kind } from './tours';

function Lines({ count, short = false }: { count: number; short?: boolean }) {
  return (
    <>
      {Array.from({ length: count }, (_, i) => (
        <span key={i} className={styles.mockLine} style={{ width: `${short ? 40 + ((i * 17) % 30) : 60 + ((i * 23) % 35)}%` }} />
      ))}
    </>
  );
}

export function Illustration({ kind }: { kind: Kind }) {
  let body;
  switch (kind) {
    case 'overlay':
      body = (
        <>
          <span className={styles.mockBar}>
            <span className={styles.mockDot} />
            <span className={styles.mockPill} />
            <span className={styles.mockPill} />
          </span>
          <span className={styles.mockPanel}>
            <span className={styles.mockLabel}>Suggested reply</span>
            <Lines count={3} />
          </span>
        </>
      );
      break;
    case 'transcript':
      body = (
        <span className={styles.mockPanel}>
          {['Them', 'You', 'Them'].map((who, i) => (
            <span key={i} className={styles.mockRow}>
              <span className={styles.mockLabel}>{who}</span>
              <span className={styles.mockLine} style={{ width: `${55 + i * 12}%` }} />
            </span>
          ))}
        </span>
      );
      break;
    case 'files':
      body = (
        <span className={styles.mockGrid}>
          {['Résumé.pdf', 'Notes.md', 'Projects.docx'].map((name) => (
            <span key={name} className={styles.mockFile}>
              <span className={styles.mockLabel}>{name}</span>
              <Lines count={2} short />
            </span>
          ))}
        </span>
      );
      break;
    case 'personas':
      body = (
        <span className={styles.mockGrid}>
          {['Behavioral', 'System design', 'Coding'].map((name, i) => (
            <span key={name} className={styles.mockFile} data-active={i === 0 || undefined}>
              <span className={styles.mockLabel}>{name}</span>
              <Lines count={2} short />
            </span>
          ))}
        </span>
      );
      break;
    case 'practice':
      body = (
        <span className={styles.mockPanel}>
          <span className={styles.mockRow}>
            <span className={styles.mockLabel}>Score</span>
            <span className={styles.mockScore}>4 / 5</span>
          </span>
          <Lines count={3} />
        </span>
      );
      break;
    case 'questions':
      body = (
        <span className={styles.mockPanel}>
          {['Coding', 'System design', 'Behavioral', 'PM'].map((tag) => (
            <span key={tag} className={styles.mockRow}>
              <span className={styles.mockTag}>{tag}</span>
              <span className={styles.mockLine} style={{ width: '50%' }} />
            </span>
          ))}
        </span>
      );
      break;
    case 'privacy':
      body = (
        <span className={styles.mockPanel}>
          <span className={styles.mockLabel}>Screen share</span>
          <span className={styles.mockShare}>
            <span className={styles.mockBar} data-faded />
          </span>
        </span>
      );
      break;
  }
  return (
    <div className={styles.illustration} aria-hidden data-illustration={kind}>
      {body}
    </div>
  );
}
