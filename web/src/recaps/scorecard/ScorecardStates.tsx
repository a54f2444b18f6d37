// What the scorecard view shows while there is no review to show: the review being built, a
// failure, or why there is none yet.
import { AlertCircle, ClipboardList, MessageSquareOff } from 'lucide-react';
import { Button, Spinner } from '../../ui';
import type { ScorecardKind } from './types';
import styles from './scorecard.module.css';

const LOADING: Record<ScorecardKind | 'none', [string, string]> = {
  interview: ['Going through the interview…', 'Scoring each answer against the question it was given.'],
  meeting: ['Pulling out the key points…', 'This takes a few seconds.'],
  none: ['Reading the conversation…', 'This takes a few seconds.'],
};

export function ScorecardLoading({ kind }: { kind?: ScorecardKind }) {
  const [title, detail] = LOADING[kind ?? 'none'];
  return (
    <div className={styles.state} data-testid="scorecard-loading" role="status">
      <div className={styles.stateHead}>
        <Spinner />
        <div>
          <strong>{title}</strong>
          <p className={styles.muted}>{detail}</p>
        </div>
      </div>
      {[0, 1, 2].map((i) => (
        <div key={i} className={styles.placeholderCard} aria-hidden="true" />
      ))}
    </div>
  );
}

export function ScorecardErrorState({ message, onRetry }: { message: string; onRetry: () => void }) {
  return (
    <div className={styles.state} data-testid="scorecard-error" role="alert">
      <AlertCircle size={22} aria-hidden="true" className={styles.red} />
      <strong>Couldn’t build the scorecard</strong>
      <p className={styles.muted}>{message}</p>
      <Button variant="primary" onClick={onRetry}>
        Try again
      </Button>
    </div>
  );
}

export function ScorecardEmpty({
  reason,
  onGenerate,
  onViewTranscript,
}: {
  reason: 'too-short' | 'not-generated';
  onGenerate: () => void;
  onViewTranscript: () => void;
}) {
  const short = reason === 'too-short';
  return (
    <div className={styles.state} data-testid="scorecard-empty" data-reason={reason}>
      {short ? <MessageSquareOff size={22} aria-hidden="true" /> : <ClipboardList size={22} aria-hidden="true" />}
      <strong>{short ? 'Not enough was said to review' : 'No scorecard yet'}</strong>
      <p className={styles.muted}>
        {short
          ? "A scorecard needs a real back-and-forth to grade. Record or type a longer conversation and it'll show up here."
          : 'Build a summary of this conversation, with the key points of what was said, and scores on each answer if it was an interview.'}
      </p>
      <div className={styles.stateActions}>
        {!short && (
          <Button variant="primary" onClick={onGenerate}>
            Build scorecard
          </Button>
        )}
        <Button onClick={onViewTranscript}>View transcript</Button>
      </div>
    </div>
  );
}
