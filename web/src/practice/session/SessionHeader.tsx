// The session's head: the interview's title and the question on screen, a timed round's time
// left, the interviewer's voice and mute switch, and "End & assess".
import { Volume2, VolumeX } from 'lucide-react';
import { Button, Tooltip } from '../../ui';
import styles from '../base/practice.module.css';
import { useSpeechState } from '../speech/useSpeechState';
import { INTERVIEW_VOICES } from '../templates/templates';
import type { SessionEngine } from './engine/SessionEngine';
import type { SessionState } from './engine/state';
import { formatTimeLeft } from './sessionLogic';

const LOW_TIME_MS = 5 * 60_000;

export function SessionHeader({ session, state, shownIndex }: { session: SessionEngine; state: SessionState; shownIndex: number }) {
  const { speaking } = useSpeechState();
  const { planned, deadlineAt, template } = session;
  const timeLeft = deadlineAt === undefined ? null : Math.max(0, deadlineAt - state.now);
  return (
    <div className={styles.spread}>
      <div className={styles.stack} style={{ gap: 4 }}>
        <h2 style={{ margin: 0 }}>{template.title}</h2>
        <span className={styles.hint}>
          Question {Math.min(shownIndex + 1, planned)} of {planned}
        </span>
      </div>
      <div className={styles.row}>
        {timeLeft !== null && (
          <Tooltip content="Time left in this round; it can't be paused">
            <span className={styles.badge} data-tone={timeLeft <= LOW_TIME_MS ? 'destructive' : undefined} data-testid="time-left">
              {formatTimeLeft(timeLeft)} left
            </span>
          </Tooltip>
        )}
        <div className={styles.row} role="group" aria-label="Interviewer voice">
          {INTERVIEW_VOICES.map((v) => (
            <button
              key={v.id}
              type="button"
              className={styles.chip}
              aria-pressed={state.voice === v.id}
              disabled={speaking}
              title={v.description}
              onClick={() => session.chooseVoice(v.id)}
            >
              {v.label}
            </button>
          ))}
        </div>
        <Button size="sm" variant="ghost" onClick={() => session.toggleMute()}>
          {state.muted ? <VolumeX size={14} /> : <Volume2 size={14} />}
          {state.muted ? 'Unmute interviewer' : 'Mute interviewer'}
        </Button>
        <Button size="sm" onClick={() => session.endAndAssess()} disabled={state.phase === 'assessing'}>
          End &amp; assess
        </Button>
      </div>
    </div>
  );
}
