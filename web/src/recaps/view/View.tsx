// The recap of one conversation ("/chats/view/:conversationId"): its scorecard (built by itself
// the first time), its transcript, a chat about it, and opening it in the overlay, downloading
// and deleting it.
import { ArrowDown, Download, ExternalLink, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { useApp } from '../../app';
import { deleteConversation, getConversationById, scheduleSync, type Conversation } from '../../data';
import { Button, Dialog, Empty, PageLayout, SCROLL_AREA_ATTRIBUTE, preloadMarkdown } from '../../ui';
import { useChatCompletion } from '../chat/useChatCompletion';
import { Scorecard } from '../scorecard/Scorecard';
import { ScorecardEmpty, ScorecardErrorState, ScorecardLoading } from '../scorecard/ScorecardStates';
import { ScorecardToolbar, type RecapView } from '../scorecard/ScorecardToolbar';
import { useScorecard } from '../scorecard/useScorecard';
import { DELETE_SYNC_DELAY_MS, FLAG_MS } from '../useHistory';
import { downloadConversation } from '../download';
import { signalConversationSelected } from '../../data';
import { RecapChatBox } from './RecapChatBox';
import { RecapTranscript } from './RecapTranscript';
import { FLASH_MS, FOLLOW_SLACK_PX } from './viewLogic';
import styles from './view.module.css';

type Loaded = { id: string; conversation: Conversation | null };
type ScrollTarget = { kind: 'top' } | { kind: 'bottom' } | { kind: 'message'; id: string };

function useFlag(): [boolean, () => void] {
  const [on, setOn] = useState(false);
  useEffect(() => {
    if (!on) return;
    const t = setTimeout(() => setOn(false), FLAG_MS);
    return () => clearTimeout(t);
  }, [on]);
  return [on, () => setOn(true)];
}

function RecapBody({ conversation, setConversation }: { conversation: Conversation; setConversation: (c: Conversation) => void }) {
  const { supportsImages } = useApp();
  const { inputRef, messagesEndRef, ...chat } = useChatCompletion(conversation.id, conversation, setConversation);
  const review = useScorecard(conversation);
  const [view, setView] = useState<RecapView>('scorecard');
  const [nearBottom, setNearBottom] = useState(true);
  const root = useRef<HTMLDivElement>(null);
  // What the next switch of view should scroll to: the top, the bottom, or a message.
  const scrollTarget = useRef<ScrollTarget | null>(null);
  const frame = useRef<number | null>(null);

  useEffect(() => {
    void preloadMarkdown();
  }, []);

  const scroller = useCallback((): HTMLElement | null => root.current?.closest<HTMLElement>(`[${SCROLL_AREA_ATTRIBUTE}]`) ?? null, []);

  const show = useCallback((next: RecapView, target?: ScrollTarget) => {
    scrollTarget.current = target ?? (next === 'scorecard' ? { kind: 'top' } : { kind: 'bottom' });
    setView(next);
  }, []);
  const scrollToLatest = () => {
    const el = scroller();
    el?.scrollTo({ top: el.scrollHeight, behavior: 'smooth' });
  };

  // After a switch: the top, the bottom, or the jumped-to message in the middle, flashing.
  useLayoutEffect(() => {
    const target = scrollTarget.current;
    const el = scroller();
    if (!target || !el) return;
    scrollTarget.current = null;
    if (target.kind === 'top') el.scrollTop = 0;
    else if (target.kind === 'bottom') el.scrollTop = el.scrollHeight;
    else {
      const message = el.querySelector<HTMLElement>(`[data-message-id="${CSS.escape(target.id)}"]`);
      if (!message) return;
      message.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
      message.classList.add('tv-flash');
      setTimeout(() => message.classList.remove('tv-flash'), FLASH_MS);
    }
  }, [view, scroller]);

  // Following: in the transcript, near the bottom, every change of the content keeps the view at
  // the bottom (once per frame at most).
  useEffect(() => {
    const el = scroller();
    if (!el) return;
    const onScroll = () => {
      const near = el.scrollHeight - el.scrollTop - el.clientHeight <= FOLLOW_SLACK_PX;
      // A scroll away from the bottom wins over a follow still waiting for its frame.
      if (!near && frame.current !== null) {
        cancelAnimationFrame(frame.current);
        frame.current = null;
      }
      setNearBottom(near);
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    return () => el.removeEventListener('scroll', onScroll);
  }, [scroller]);

  const follow = useCallback(() => {
    const el = scroller();
    if (!el || frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      el.scrollTop = el.scrollHeight;
    });
  }, [scroller]);

  useEffect(() => {
    if (view === 'transcript' && nearBottom) follow();
  }, [view, nearBottom, follow, conversation]);

  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    },
    [],
  );

  const jump = useCallback((messageId: string) => show('transcript', { kind: 'message', id: messageId }), [show]);
  const generating = review.status === 'loading';
  const lines = review.transcript?.lines ?? [];

  let scorecardBody: React.ReactNode;
  if (review.status === 'ready' && review.scorecard) {
    scorecardBody = <Scorecard scorecard={review.scorecard} lines={lines} onJumpToTranscript={jump} />;
  } else if (review.status === 'error') {
    scorecardBody = <ScorecardErrorState message={review.error ?? ''} onRetry={() => review.generate(review.kind)} />;
  } else if (review.status === 'too-short' || review.status === 'not-generated') {
    scorecardBody = <ScorecardEmpty reason={review.status} onGenerate={() => review.generate()} onViewTranscript={() => show('transcript')} />;
  } else {
    scorecardBody = <ScorecardLoading kind={review.kind} />;
  }

  return (
    <div ref={root} className={styles.recap}>
      <ScorecardToolbar
        view={view}
        onViewChange={(v) => show(v)}
        messageCount={conversation.messages.length}
        scorecard={review.scorecard}
        stale={review.stale}
        generatedAt={review.generatedAt}
        kind={review.kind}
        generating={generating}
        onGenerate={(kind) => review.generate(kind)}
      />
      {view === 'scorecard' ? (
        <div className={styles.scorecard} data-testid="recap-scorecard">
          {scorecardBody}
        </div>
      ) : (
        <>
          <RecapTranscript messages={conversation.messages} streaming={chat.isLoading} />
          {!nearBottom && (
            <button type="button" className={styles.latest} onClick={scrollToLatest}>
              <ArrowDown size={13} aria-hidden="true" /> Scroll to latest
            </button>
          )}
          <div ref={messagesEndRef} />
        </>
      )}
      <RecapChatBox chat={chat} inputRef={inputRef} supportsImages={supportsImages} onAsk={() => view !== 'transcript' && show('transcript')} />
    </div>
  );
}

export function View() {
  const { conversationId = '' } = useParams();
  const navigate = useNavigate();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [attached, flagAttached] = useFlag();
  const [downloaded, flagDownloaded] = useFlag();

  useEffect(() => {
    let live = true;
    getConversationById(conversationId).then(
      (conversation) => live && setLoaded({ id: conversationId, conversation }),
      (e: unknown) => {
        console.error('Failed to load conversation:', e);
        if (live) setLoaded({ id: conversationId, conversation: null });
      },
    );
    return () => {
      live = false;
    };
  }, [conversationId]);

  const current = loaded?.id === conversationId ? loaded : null;
  const conversation = current?.conversation ?? null;
  const setConversation = useCallback((c: Conversation) => setLoaded({ id: c.id, conversation: c }), []);

  const download = () => {
    if (!conversation) return;
    downloadConversation(conversation).catch((e: unknown) => console.error('Failed to download conversation:', e));
    flagDownloaded();
  };

  const remove = async () => {
    setConfirming(false);
    try {
      await deleteConversation(conversationId);
      scheduleSync(DELETE_SYNC_DELAY_MS);
      navigate(-1);
    } catch (e) {
      console.error('Failed to delete conversation:', e);
    }
  };

  const actions = conversation && (
    <div className={styles.actions}>
      <Button
        size="sm"
        title="Open this conversation in overlay"
        onClick={() => {
          signalConversationSelected(conversation.id);
          flagAttached();
        }}
      >
        <ExternalLink size={14} aria-hidden="true" /> {attached ? 'Attached' : 'Open in Overlay'}
      </Button>
      <Button size="sm" title="Download conversation as markdown" onClick={download}>
        <Download size={14} aria-hidden="true" /> {downloaded ? 'Downloaded' : 'Download'}
      </Button>
      <Button size="sm" variant="danger" title="Delete conversation" onClick={() => setConfirming(true)}>
        <Trash2 size={14} aria-hidden="true" /> Delete
      </Button>
    </div>
  );

  let body: React.ReactNode;
  // The scorecard view is the one a recap opens on: its loading state stands while the
  // conversation is read.
  if (!current) body = <ScorecardLoading />;
  else if (!conversation || conversation.messages.length === 0) body = <Empty title="No messages found" description="Start a new message to get started" />;
  else body = <RecapBody key={conversation.id} conversation={conversation} setConversation={setConversation} />;

  return (
    <PageLayout
      title={conversation?.title ?? 'Recap'}
      description={conversation ? `${conversation.messages.length} messages in this conversation` : undefined}
      showBack
      right={actions}
    >
      {body}
      <Dialog
        open={confirming}
        onOpenChange={setConfirming}
        title="Delete Conversation"
        description="Are you sure you want to delete this conversation? This action cannot be undone."
        actions={
          <>
            <Button onClick={() => setConfirming(false)}>Cancel</Button>
            <Button variant="danger" onClick={() => void remove()}>
              Delete
            </Button>
          </>
        }
      />
    </PageLayout>
  );
}
