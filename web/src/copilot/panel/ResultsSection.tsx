// One thread of the panel (the live transcript with its answers, or the chat about it): the
// stored messages, the answer streaming in, and the following of new content.
import { ArrowDown, Check, CheckSquare, Copy, FileText, Globe, MicOff, RotateCcw, HelpCircle, NotebookPen, Sparkles, User, Wand2, type LucideIcon } from 'lucide-react';
import { forwardRef, memo, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState } from 'react';
import { getResponseSettings, updateAutoScroll, updateShowTranscript, type Citation, type Conversation, type Message } from '../../data';
import { copyToClipboard, Markdown } from '../../ui';
import { stripTriageTags, TRIAGE_LABELS, type TriageMode } from '../../ai';
import { untranscribedText, type UntranscribedSpeech } from '../engine/untranscribed';
import { bubbleKey, NO_BUBBLE_KEYS, nextBubbleKeys, threadEntries, threadMessages, triageHeader, type ThreadVariant, type TriageIcon } from './panelLogic';
import styles from './panel.module.css';

export const BOTTOM_SLACK = 48;
const COPY_TITLE = 'Copy: paste into Chat to ask about this';

const TRIAGE_ICON: Record<TriageIcon, LucideIcon> = {
  wand: Wand2,
  notebook: NotebookPen,
  checklist: CheckSquare,
  question: HelpCircle,
  sparkles: Sparkles,
};

export function CopyLine({ text, title = COPY_TITLE }: { text: string; title?: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(t);
  }, [copied]);
  return (
    <button
      type="button"
      className={styles.copyButton}
      title={title}
      aria-label={title}
      data-copied={copied ? '' : undefined}
      onClick={() => {
        void copyToClipboard(text).then(
          () => setCopied(true),
          (error: unknown) => console.error('Failed to copy:', error),
        );
      }}
    >
      {copied ? <Check size={13} aria-hidden="true" /> : <Copy size={13} aria-hidden="true" />}
    </button>
  );
}

// The sources an answer used, as small chips under it.
export function ContextChips({ citations }: { citations?: readonly Citation[] }) {
  if (!citations || citations.length === 0) return null;
  return (
    <div className={styles.chips} data-testid="context-chips">
      {citations.map((c) => {
        const Icon = c.type === 'web' ? Globe : c.type === 'profile' ? User : FileText;
        const label = c.n > 0 ? `[${c.n}] ${c.title}` : c.title;
        return (
          <span key={`${c.n}-${c.title}`} id={c.n > 0 ? `cite-${c.n}` : undefined} className={styles.chip} title={c.snippet ? `${c.title}: ${c.snippet}` : c.title}>
            <Icon size={11} aria-hidden="true" />
            {label}
          </span>
        );
      })}
    </div>
  );
}

export function ChatQuestionBody({ content, displayLabel }: { content: string; displayLabel?: string }) {
  const [open, setOpen] = useState(false);
  const label = (displayLabel ?? '').trim();
  if (label === '' || label === content.trim()) return <p className={styles.plain}>{content}</p>;
  return (
    <div>
      <p className={styles.plain}>{label}</p>
      <button type="button" className={styles.linkButton} onClick={() => setOpen(!open)}>
        {open ? 'Hide prompt' : 'Show prompt'}
      </button>
      {open && <p className={`${styles.plain} ${styles.muted}`}>{content}</p>}
    </div>
  );
}

// The answer's heading: its mode ("Suggested reply", "Worth noting", ...) and, when the model
// named one, its topic beside it.
function TriageHeading({ mode, topic }: { mode?: TriageMode; topic?: string }) {
  const { headline, icon } = triageHeader(mode, topic);
  const label = mode ? TRIAGE_LABELS[mode] : '';
  const Icon = TRIAGE_ICON[icon];
  return (
    <span className={styles.bubbleHeading} data-testid="triage-heading">
      <Icon size={13} aria-hidden="true" />
      {label !== '' && <span>{label}</span>}
      {headline !== '' && headline !== label && <span className={styles.triageTopic}>{headline}</span>}
    </span>
  );
}

export interface BubbleProps {
  role: Message['role'];
  content: string;
  speaker?: string;
  displayLabel?: string;
  citations?: readonly Citation[];
  triageMode?: TriageMode;
  triageTopic?: string;
  variant: ThreadVariant;
  // The answer streaming in (its text already shown without tags, its heading as far as read).
  live?: boolean;
}

// A stored message does not change while an answer streams below it: memoised, the thread's
// re-render per streamed piece leaves every stored bubble (and its Markdown) alone. The answer
// streaming in is a bubble of the same kind, laid out alike, so that once stored it stays the
// same bubble with the same renderer (see nextBubbleKeys).
export const Bubble = memo(function Bubble({ role, content: stored, speaker, displayLabel, citations, triageMode, triageTopic, variant, live = false }: BubbleProps) {
  if (role === 'assistant') {
    // An answer stored with a triage tag in it (by an earlier version, or another device) shows
    // without it, as a new one does.
    const content = live ? stored : stripTriageTags(stored);
    return (
      <div
        className={`${styles.bubble} ${styles.answer}${live ? ` ${styles.live}` : ''}`}
        data-role={live ? undefined : 'assistant'}
        data-testid={live ? `live-${variant}` : undefined}
      >
        <div className={styles.bubbleHeader}>
          {variant === 'chat' ? (
            <span className={styles.bubbleHeading}>AI</span>
          ) : (
            <TriageHeading mode={live ? triageMode : (triageMode ?? 'answer')} topic={triageTopic} />
          )}
          {!live && <CopyLine text={content} />}
        </div>
        {live && content === '' ? (
          <p className={`${styles.plain} ${styles.muted}`}>Generating…</p>
        ) : (
          <Markdown isStreaming={live} citations={variant === 'chat' ? citations : undefined}>
            {content}
          </Markdown>
        )}
        <ContextChips citations={citations} />
      </div>
    );
  }
  const content = stored;
  return (
    <div className={`${styles.bubble} ${styles.heard}`} data-role="user">
      <div className={styles.bubbleHeader}>
        <span className={styles.bubbleHeading}>{variant === 'chat' ? 'You' : speaker || 'Heard'}</span>
        <CopyLine text={content} />
      </div>
      {variant === 'chat' ? <ChatQuestionBody content={content} displayLabel={displayLabel} /> : <p className={styles.plain}>{content}</p>}
    </div>
  );
});

export interface ResultsSectionProps {
  variant: ThreadVariant;
  conversation: Conversation;
  liveQuestion: string;
  liveResponse: string;
  liveCitations: readonly Citation[];
  liveTriageMode?: TriageMode;
  liveTriageTopic?: string;
  // A segment is being transcribed (transcript only).
  isProcessing?: boolean;
  // An answer of this thread's lane is in progress.
  isLiveProcessing: boolean;
  active?: boolean;
  fill?: boolean;
  // Speech heard that could not be transcribed (transcript only).
  untranscribed?: readonly UntranscribedSpeech[];
  // Why the last question got no answer, and how to ask it again (chat only).
  failure?: string;
  onRetry?: () => void;
}

export interface ResultsSectionHandle {
  scrollBy(pixels: number): void;
}

export const ResultsSection = forwardRef<ResultsSectionHandle, ResultsSectionProps>(function ResultsSection(props, ref) {
  const { variant, conversation, liveQuestion, liveResponse, liveCitations, liveTriageMode, liveTriageTopic, isProcessing, isLiveProcessing, active, fill } = props;
  const { untranscribed = [], failure = '', onRetry } = props;
  const [autoScroll, setAutoScroll] = useState(() => getResponseSettings().autoScroll);
  const [showTranscript, setShowTranscript] = useState(() => getResponseSettings().showTranscript);
  const [pinned, setPinned] = useState(true);
  const [atEnd, setAtEnd] = useState(true);
  const scroller = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);

  useImperativeHandle(
    ref,
    () => ({
      scrollBy: (pixels: number) => {
        const el = scroller.current;
        if (!el) return;
        if (typeof el.scrollBy === 'function') el.scrollBy({ top: pixels, behavior: 'smooth' });
        else el.scrollTop += pixels;
      },
    }),
    [],
  );

  const messages = threadMessages(conversation.messages, variant, showTranscript);
  const entries = threadEntries(messages, variant === 'transcript' ? untranscribed : []);
  const hasLive = isLiveProcessing;
  const failed = variant === 'chat' && failure !== '' && !isLiveProcessing;
  const transcribing = variant === 'transcript' && !!isProcessing && !isLiveProcessing;
  const waiting = variant === 'transcript' && !!active && entries.length === 0 && !hasLive && !transcribing;
  // Brought up to date in each render, as state derived from what the thread showed before.
  const [shownKeys, setShownKeys] = useState(NO_BUBBLE_KEYS);
  const keys = nextBubbleKeys(shownKeys, hasLive, messages);
  if (keys !== shownKeys) setShownKeys(keys);

  const scrollToEnd = useCallback((smooth: boolean) => {
    const el = scroller.current;
    if (!el) return;
    el.scrollTo({ top: el.scrollHeight, behavior: smooth ? 'smooth' : 'auto' });
  }, []);

  // Following: every change of what is shown or of its size keeps a pinned thread at its end.
  useLayoutEffect(() => {
    if (autoScroll && pinned) scrollToEnd(false);
  });
  useEffect(() => {
    const el = content.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (autoScroll && pinned) scrollToEnd(false);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [autoScroll, pinned, scrollToEnd]);

  const onScroll = () => {
    const el = scroller.current;
    if (!el) return;
    const end = el.scrollHeight - el.scrollTop - el.clientHeight <= BOTTOM_SLACK;
    setAtEnd(end);
    setPinned(end);
  };

  const shown = entries.length > 0 || hasLive || failed || !!active || (variant === 'transcript' && liveQuestion !== '');
  if (!shown) return null;

  const toggleAutoScroll = () => {
    const next = !autoScroll;
    updateAutoScroll(next);
    setAutoScroll(next);
  };
  const toggleTranscript = () => {
    const next = !showTranscript;
    updateShowTranscript(next);
    setShowTranscript(next);
  };
  const jump = () => {
    if (!autoScroll) {
      updateAutoScroll(true);
      setAutoScroll(true);
    }
    setPinned(true);
    scrollToEnd(true);
  };

  return (
    <section className={`${styles.thread} ${fill ? styles.fill : ''}`} data-testid={`thread-${variant}`}>
      <header className={styles.threadHeader}>
        <span className={styles.threadTitle}>{variant === 'chat' ? 'Chat' : 'Transcript'}</span>
        <span className={styles.threadTools}>
          <button
            type="button"
            className={styles.toggle}
            aria-pressed={autoScroll}
            title={autoScroll ? 'Auto-scroll on, following new messages' : 'Auto-scroll off, stay where you are'}
            onClick={toggleAutoScroll}
          >
            Auto-scroll
          </button>
          {variant === 'transcript' && (
            <button
              type="button"
              className={styles.toggle}
              aria-pressed={showTranscript}
              title={showTranscript ? 'Hide transcript (show AI answers only)' : 'Show transcript'}
              onClick={toggleTranscript}
            >
              Transcript
            </button>
          )}
          {liveResponse !== '' && <CopyLine text={liveResponse} title="Copy" />}
        </span>
      </header>
      <div className={styles.threadBody} ref={scroller} onScroll={onScroll}>
        <div ref={content} className={styles.threadContent}>
          {/* One list with the answer streaming in last, so that its bubble stays when it is stored. */}
          {[
            ...entries.map((entry) => {
              if (entry.kind === 'untranscribed') {
                return (
                  <p key={`lost-${entry.speech.at}-${entry.speech.source}`} className={styles.lost} data-testid="untranscribed">
                    <MicOff size={12} aria-hidden="true" />
                    <span>{untranscribedText(entry.speech)}</span>
                  </p>
                );
              }
              const m = entry.message;
              return (
                <Bubble
                  key={bubbleKey(keys, m)}
                  role={m.role}
                  content={m.content}
                  speaker={m.speaker}
                  displayLabel={m.displayLabel}
                  citations={m.citations}
                  triageMode={m.triageMode}
                  triageTopic={m.triageTopic}
                  variant={variant}
                />
              );
            }),
            hasLive && (
              <Bubble
                key={keys.live ?? 'live'}
                role="assistant"
                content={liveResponse}
                citations={liveCitations}
                triageMode={liveTriageMode}
                triageTopic={liveTriageTopic}
                variant={variant}
                live
              />
            ),
          ]}
          {failed && (
            <div className={styles.errorBox} role="alert" data-testid="chat-error">
              <strong>Error</strong>
              <span>{failure}</span>
              {onRetry && (
                <button type="button" className={styles.smallButton} onClick={onRetry}>
                  <RotateCcw size={12} aria-hidden="true" /> Retry
                </button>
              )}
            </div>
          )}
          {transcribing && <p className={`${styles.plain} ${styles.muted}`}>Transcribing…</p>}
          {waiting && <p className={`${styles.plain} ${styles.muted}`}>Listening… captured speech will show up here.</p>}
        </div>
      </div>
      {(!pinned || !atEnd) && (
        <button type="button" className={styles.jump} onClick={jump}>
          <ArrowDown size={12} aria-hidden="true" /> Jump to latest
        </button>
      )}
    </section>
  );
});
