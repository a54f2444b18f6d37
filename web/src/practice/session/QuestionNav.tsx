// The question numbers (Prev, one button per question asked, "Reviewing" while an answered one is
// open), whether the draft is saved, and "Next".
import { Button } from '../../ui';
import { Badge } from '../base/parts';
import styles from '../base/practice.module.css';
import type { SessionEngine } from './engine/SessionEngine';
import type { SessionState, SessionView } from './engine/state';

export function QuestionNav({ session, state, view }: { session: SessionEngine; state: SessionState; view: SessionView }) {
  const { canNavigate, shownIndex, numbers } = view;
  return (
    <div className={styles.spread}>
      <div className={styles.numbers} role="group" aria-label="Questions">
        <Button size="sm" variant="ghost" disabled={!canNavigate || shownIndex === 0} onClick={() => session.review(shownIndex - 1)}>
          Prev
        </Button>
        {numbers.map((i) => (
          <button
            key={i}
            type="button"
            className={styles.number}
            aria-current={i === shownIndex ? 'true' : undefined}
            disabled={!canNavigate}
            onClick={() => session.review(i)}
          >
            {i + 1}
          </button>
        ))}
        {state.reviewing !== null && <Badge tone="secondary">Reviewing</Badge>}
      </div>
      <div className={styles.row}>
        {state.draftState && <span className={styles.hint}>{state.draftState === 'saving' ? 'Saving…' : 'Saved'}</span>}
        <Button variant="primary" disabled={!canNavigate} onClick={() => session.next()}>
          Next
        </Button>
      </div>
    </div>
  );
}
