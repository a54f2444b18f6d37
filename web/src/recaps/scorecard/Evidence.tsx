// Evidence under a point: one chip per quote, whose card shows where in the transcript the quote
// came from (or that it could not be found there) and can jump to that line.
import { AlertTriangle, CircleAlert, Sparkles } from 'lucide-react';
import { Popover as P } from 'radix-ui';
import { createContext, useContext, useEffect, useMemo, useRef, useState } from 'react';
import { matchEvidence } from './evidence';
import { SEVERITY_LABELS, cutAroundSpan, worstSeverity } from './tone';
import type { TranscriptLine } from './transcript';
import type { Evidence, Severity } from './types';
import styles from './scorecard.module.css';

export const CLOSE_DELAY_MS = 140;

interface EvidenceSource {
  lines: readonly TranscriptLine[];
  onJumpToTranscript?: (messageId: string) => void;
}

export const EvidenceContext = createContext<EvidenceSource>({ lines: [] });

const ICONS = { red: CircleAlert, yellow: AlertTriangle, green: Sparkles } as const;

export function SeverityIcon({ severity, size = 13 }: { severity: Severity; size?: number }) {
  const Icon = ICONS[severity];
  return <Icon size={size} aria-hidden="true" className={styles[severity]} />;
}

function curly(quote: string): string {
  return `“${quote}”`;
}

function LineText({ line }: { line: TranscriptLine }) {
  return (
    <p className={styles.contextLine}>
      <span className={styles.speaker}>{line.speaker}:</span> {line.text}
    </p>
  );
}

function EvidenceCard({ evidence, onJump }: { evidence: Evidence; onJump?: () => void }) {
  const { lines, onJumpToTranscript } = useContext(EvidenceContext);
  const match = useMemo(() => matchEvidence(evidence.quote, lines), [evidence.quote, lines]);
  return (
    <div className={styles.cardBody} data-testid="evidence-card" data-match={match.how}>
      <div className={styles.cardHead}>
        <SeverityIcon severity={evidence.severity} />
        <strong>{SEVERITY_LABELS[evidence.severity]}</strong>
        {match.line && <span className={styles.muted}>Line {match.line.index}</span>}
      </div>
      {match.how === 'exact' && match.line && match.span && (
        <>
          {match.before && <LineText line={match.before} />}
          <p className={`${styles.contextLine} ${styles.matchedLine}`}>
            <span className={styles.speaker}>{match.line.speaker}:</span>{' '}
            {(() => {
              const cut = cutAroundSpan(match.line.text, match.span);
              return (
                <>
                  {cut.before}
                  <mark>{cut.quote}</mark>
                  {cut.after}
                </>
              );
            })()}
          </p>
          {match.after && <LineText line={match.after} />}
        </>
      )}
      {match.how === 'fuzzy' && match.line && (
        <>
          <LineText line={match.line} />
          <p className={styles.muted}>Closest match to {curly(evidence.quote)}.</p>
        </>
      )}
      {match.how === 'none' && (
        <>
          <p className={styles.contextLine}>
            {evidence.speaker && <span className={styles.speaker}>{evidence.speaker}:</span>} {curly(evidence.quote)}
          </p>
          <p className={styles.muted}>Not found word-for-word in the transcript; treat as a paraphrase.</p>
        </>
      )}
      {evidence.note && <p className={styles.note}>{evidence.note}</p>}
      {match.line && onJumpToTranscript && (
        <button
          type="button"
          className={styles.linkButton}
          onClick={() => {
            onJump?.();
            onJumpToTranscript(match.line!.messageId);
          }}
        >
          Jump to transcript
        </button>
      )}
    </div>
  );
}

export function EvidenceChip({ evidence }: { evidence: Evidence }) {
  const [open, setOpen] = useState(false);
  const closing = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancelClose = () => {
    if (closing.current) clearTimeout(closing.current);
    closing.current = null;
  };
  const show = () => {
    cancelClose();
    setOpen(true);
  };
  const closeSoon = () => {
    cancelClose();
    closing.current = setTimeout(() => {
      closing.current = null;
      setOpen(false);
    }, CLOSE_DELAY_MS);
  };
  useEffect(() => cancelClose, []);

  return (
    <P.Root open={open} onOpenChange={(next) => !next && setOpen(false)}>
      <P.Anchor asChild>
        <button
          type="button"
          className={`${styles.chip} ${styles[evidence.severity]}`}
          aria-label={`${SEVERITY_LABELS[evidence.severity]}: ${curly(evidence.quote)}`}
          aria-expanded={open}
          data-testid="evidence-chip"
          onPointerEnter={show}
          onPointerLeave={closeSoon}
          onFocus={show}
          onBlur={closeSoon}
          onClick={() => {
            cancelClose();
            setOpen((o) => !o);
          }}
        >
          <SeverityIcon severity={evidence.severity} size={12} />
        </button>
      </P.Anchor>
      <P.Portal>
        <P.Content
          className={styles.card}
          side="top"
          sideOffset={6}
          collisionPadding={8}
          onOpenAutoFocus={(e) => e.preventDefault()}
          onCloseAutoFocus={(e) => e.preventDefault()}
          onPointerEnter={show}
          onPointerLeave={closeSoon}
          onFocus={show}
          onBlur={closeSoon}
        >
          <EvidenceCard
            evidence={evidence}
            onJump={() => {
              cancelClose();
              setOpen(false);
            }}
          />
        </P.Content>
      </P.Portal>
    </P.Root>
  );
}

// The chips of one item's evidence.
export function EvidenceList({ evidence }: { evidence: readonly Evidence[] }) {
  if (evidence.length === 0) return null;
  return (
    <span className={styles.chips}>
      {evidence.map((e, i) => (
        <EvidenceChip key={`${i}-${e.quote}`} evidence={e} />
      ))}
    </span>
  );
}

// One evidence on its own row: the chip, its note (or its severity's label) and the quote.
export function EvidenceRow({ evidence }: { evidence: Evidence }) {
  return (
    <li className={`${styles.evidenceRow} ${styles[`tint_${evidence.severity}`]}`}>
      <EvidenceChip evidence={evidence} />
      <span className={styles.rowNote}>{evidence.note || SEVERITY_LABELS[evidence.severity]}</span>
      <span className={styles.quote}>{curly(evidence.quote)}</span>
    </li>
  );
}

// A point with its evidence: tinted by its worst severity, its chips after the text.
export function EvidenceItem({ text, evidence, children }: { text: string; evidence: readonly Evidence[]; children?: React.ReactNode }) {
  const worst = worstSeverity(evidence);
  return (
    <li className={`${styles.item} ${worst ? styles[`tint_${worst}`] : ''}`} data-severity={worst ?? undefined}>
      <span>{text}</span>
      {children}
      <EvidenceList evidence={evidence} />
    </li>
  );
}
