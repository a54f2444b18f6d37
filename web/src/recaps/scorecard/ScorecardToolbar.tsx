// Above a recap: the switch between the review and the transcript, how fresh the review is,
// copying it as markdown, regenerating, and reviewing the conversation as the other kind.
import dayjs from 'dayjs';
import relativeTime from 'dayjs/plugin/relativeTime';
import { ChevronDown, RefreshCw } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Button, Menu } from '../../ui';
import { CopyButton } from '../common/CopyButton';
import { scorecardToMarkdown } from './markdown';
import type { Scorecard, ScorecardKind } from './types';
import styles from './scorecard.module.css';

dayjs.extend(relativeTime);

export type RecapView = 'scorecard' | 'transcript';

export interface ScorecardToolbarProps {
  view: RecapView;
  onViewChange(view: RecapView): void;
  messageCount: number;
  scorecard: Scorecard | null;
  stale: boolean;
  generatedAt: number | null;
  kind: ScorecardKind | undefined;
  generating: boolean;
  onGenerate(kind?: ScorecardKind): void;
}

const KIND_LABEL: Record<ScorecardKind, string> = { interview: 'Interview', meeting: 'Meeting' };

// How often "Reviewed …" is worked out again while the page stays open: the relative time's
// steps are a minute or more apart.
export const FRESHNESS_TICK_MS = 15_000;

// "Reviewed 3 minutes ago", kept current while it is shown.
function ReviewedAt({ at }: { at: number }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), FRESHNESS_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return <>Reviewed {dayjs(at).from(Math.max(now, at))}</>;
}

export function ScorecardToolbar({ view, onViewChange, messageCount, scorecard, stale, generatedAt, kind, generating, onGenerate }: ScorecardToolbarProps) {
  return (
    <div className={styles.toolbar} data-testid="scorecard-toolbar">
      <div className={styles.segmented} role="group" aria-label="Recap view">
        <button type="button" aria-pressed={view === 'scorecard'} onClick={() => onViewChange('scorecard')}>
          Scorecard
        </button>
        <button type="button" aria-pressed={view === 'transcript'} onClick={() => onViewChange('transcript')}>
          Transcript <span className={styles.count}>{messageCount}</span>
        </button>
      </div>
      {view === 'scorecard' && (
        <>
          {scorecard && (
            <span className={styles.freshness} data-testid="scorecard-freshness">
              {stale ? 'Conversation changed since this review' : generatedAt !== null ? <ReviewedAt at={generatedAt} /> : ''}
            </span>
          )}
          <span className={styles.toolbarActions}>
            {scorecard && <CopyButton content={() => scorecardToMarkdown(scorecard)} copyMessage="Scorecard copied" title="Copy scorecard" disabled={generating} />}
            <Button size="sm" disabled={generating} onClick={() => onGenerate(kind)}>
              <RefreshCw size={13} aria-hidden="true" /> Regenerate
            </Button>
            <Menu
              label="Review this conversation as"
              trigger={
                <Button size="sm" disabled={generating} title="Review this conversation as a different kind">
                  {KIND_LABEL[kind ?? 'meeting']} <ChevronDown size={13} aria-hidden="true" />
                </Button>
              }
              items={[
                { label: 'Interview: scores & feedback', onSelect: () => onGenerate('interview') },
                { label: 'Meeting: summary & key points', onSelect: () => onGenerate('meeting') },
              ]}
            />
          </span>
        </>
      )}
    </div>
  );
}
