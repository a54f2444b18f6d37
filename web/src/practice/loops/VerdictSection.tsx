// The committee's call on a finished loop, or the wait for it.
import { AlertBanner, Button, Spinner } from '../../ui';
import { Badge } from '../base/parts';
import styles from '../base/practice.module.css';
import own from './loops.module.css';
import { LOOP_DECISION_LABELS, isOffer, type LoopVerdict } from './types';

export const COMMITTEE_UNREACHABLE = "Couldn't reach the committee.";

export type VerdictState = { kind: 'idle' } | { kind: 'waiting' } | { kind: 'failed'; message: string };

function PointList({ title, items }: { title: string; items: readonly string[] }) {
  if (items.length === 0) return null;
  return (
    <div>
      <h4>{title}</h4>
      <ul>
        {items.map((item, i) => (
          <li key={i}>{item}</li>
        ))}
      </ul>
    </div>
  );
}

export function VerdictSection({ verdict, state, onRequest }: { verdict: LoopVerdict | undefined; state: VerdictState; onRequest: () => void }) {
  if (state.kind === 'waiting') {
    return (
      <section className={own.verdict} aria-label="Decision">
        <div className={styles.row}>
          <Spinner /> <span>The committee is debriefing…</span>
        </div>
      </section>
    );
  }
  if (!verdict) {
    return (
      <section className={own.verdict} aria-label="Decision">
        <h3>Loop complete</h3>
        {state.kind === 'failed' && <AlertBanner variant="error" title={state.message || COMMITTEE_UNREACHABLE} />}
        <div className={styles.row}>
          <Button variant="primary" onClick={onRequest}>
            Get the decision
          </Button>
        </div>
      </section>
    );
  }
  return (
    <section className={own.verdict} aria-label="Decision" data-testid="loop-verdict">
      <div className={styles.row}>
        <Badge tone={isOffer(verdict.decision) ? 'primary' : 'destructive'}>
          <span className={own.decision}>{LOOP_DECISION_LABELS[verdict.decision]}</span>
        </Badge>
        {verdict.level && <span className={styles.hint}>{verdict.level}</span>}
        {verdict.offline && <Badge tone="secondary">Offline debrief</Badge>}
      </div>
      <h3>{verdict.headline}</h3>
      <p>{verdict.summary}</p>
      <dl className={own.stageNotes}>
        {verdict.stages.map((s) => (
          <div key={s.stageId} style={{ display: 'contents' }}>
            <dt>{s.title}</dt>
            <dd>{s.score === null ? '–' : `${s.score}/5`}</dd>
            <dd>{s.note}</dd>
          </div>
        ))}
      </dl>
      <div className={own.lists}>
        <PointList title="Strengths" items={verdict.strengths} />
        <PointList title="What cost you" items={verdict.gaps} />
        <PointList title="Before you interview again" items={verdict.nextSteps} />
      </div>
    </section>
  );
}
