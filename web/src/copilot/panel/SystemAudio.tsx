// The live copilot in the overlay: the listen buttons in the bar and the panel that drops down
// below it, with the transcript and its answers, the chat column, the reference column, the
// quick actions, the live signals, attachments and the quick settings. Everything it shows and
// does comes from the engine (useSystemAudio); its own state is its layout, its pins, and what
// the user is typing or attaching in the chat column.
import {
  AlertCircle,
  BookOpen,
  Camera,
  CheckSquare,
  Eye,
  EyeOff,
  GripHorizontal,
  GitBranch,
  Headphones,
  Image as ImageIcon,
  Loader2,
  Maximize2,
  MessageSquare,
  MessagesSquare,
  Mic,
  MicOff,
  Minimize2,
  Pause,
  Play,
  Plus,
  Search,
  Sparkles,
  Square,
  Star,
  Wand2,
  X,
  type LucideIcon,
} from 'lucide-react';
import { Popover as P } from 'radix-ui';
import { useCallback, useEffect, useRef, useState } from 'react';
import { getPlatform, invoke, startResizeDragging, windowMetrics } from '../../bridge';
import { STORAGE_KEYS, onSyncedKeys } from '../../data';
import { OverlayTooltip, privacyTexts, restoreWindowSize, useApp, useGlobalShortcuts } from '../../shell';
import { Popover, preloadMarkdown } from '../../ui';
import { expandQuickAction } from '../prompts/builders';
import { SCENARIO_PROMPTS } from '../prompts/tables';
import type { SystemAudio as Engine } from '../engine/useSystemAudio';
import type { Suggestion } from '../engine/suggestions';
import { ChatColumn, type ChatColumnHandle } from './ChatColumn';
import { readImageFiles } from './images';
import {
  CLOSED_SIDE_WINDOW,
  MIN_STORED_PANEL_HEIGHT,
  PANEL_WINDOW_HEIGHT,
  base64OfDataUrl,
  chatAnswerCount,
  insightIcon,
  isEditableTarget,
  listenButtonFace,
  panelWidth,
  readPanelLayout,
  readPinnedSuggestions,
  writePanelLayout,
  writePinnedSuggestions,
  type InsightIcon,
  type PanelLayout,
} from './panelLogic';
import { PermissionFlow } from './PermissionFlow';
import { referenceParts } from './reference';
import { ResultsSection, type ResultsSectionHandle } from './ResultsSection';
import { SettingsPanel } from './SettingsPanel';
import styles from './panel.module.css';

const ARROW_SCROLL_PX = 100;
const SCENARIO_TITLE = 'Live mode from your persona or detected conversation; the assistant is tailored to this';

const INSIGHT_ICONS: Record<InsightIcon, LucideIcon> = {
  diagram: GitBranch,
  wand: Wand2,
  bubble: MessageSquare,
  magnifier: Search,
  eye: Eye,
  star: Star,
  checklist: CheckSquare,
  sparkles: Sparkles,
};

function logResizeFailure(error: unknown) {
  console.error('Failed to resize window:', error);
}

export function SignalGroup({ label, items }: { label: string; items: readonly string[] }) {
  if (items.length === 0) return null;
  return (
    <div className={styles.signalGroup}>
      <span className={styles.groupTitle}>{label}</span>
      <div className={styles.chips}>
        {items.map((item) => (
          <span key={item} className={styles.chip} title={item}>
            {item}
          </span>
        ))}
      </div>
    </div>
  );
}

function IconButton({
  label,
  onClick,
  children,
  pressed,
  disabled,
  badge,
  testId,
}: {
  label: string;
  onClick: () => void;
  children: React.ReactNode;
  pressed?: boolean;
  disabled?: boolean;
  badge?: number;
  testId?: string;
}) {
  // The overlay suppresses native tooltips, so the label shows in the overlay's own.
  return (
    <OverlayTooltip label={label} wide={label.length > 40}>
      <button
        type="button"
        className={styles.toolButton}
        aria-label={label}
        aria-pressed={pressed}
        disabled={disabled}
        data-testid={testId}
        onClick={onClick}
      >
        {children}
        {badge !== undefined && badge > 0 && <span className={styles.badge}>{badge}</span>}
      </button>
    </OverlayTooltip>
  );
}

// The panel below the bar.
function Panel({ systemAudio, shown }: { systemAudio: Engine; shown: boolean }) {
  const { customizable, togglePrivacyMode, supportsImages } = useApp();
  const [layout, setLayout] = useState<PanelLayout>(readPanelLayout);
  const [pinned, setPinned] = useState<Suggestion[]>(readPinnedSuggestions);
  const [documents, setDocuments] = useState(0);
  const [attachmentsOpen, setAttachmentsOpen] = useState(false);
  const shooting = useRef(false);
  const thread = useRef<ResultsSectionHandle>(null);
  const chat = useRef<ChatColumnHandle>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const reference = referenceParts();

  const { capturing, isPaused, setupRequired, error, scenarioKey, micEnabled, pendingImages, conversation } = systemAudio;
  const privacy = customizable.privacyMode.isEnabled;

  useEffect(() => onSyncedKeys([STORAGE_KEYS.PINNED_CHAT_SUGGESTIONS], () => setPinned(readPinnedSuggestions())), []);

  // The screenshot shortcut takes a screenshot for the next answered turn.
  const { registerScreenshotCallback } = useGlobalShortcuts();
  const screenshotAction = useRef<() => Promise<void>>(async () => {});
  useEffect(() => {
    registerScreenshotCallback(() => screenshotAction.current());
    return () => registerScreenshotCallback(null);
  }, [registerScreenshotCallback]);

  // Opening: the window takes the panel's last size, or the size its open columns need.
  useEffect(() => {
    if (!shown) return;
    const stored = readPanelLayout();
    const width = panelWidth(stored);
    if (stored.expandedWidth !== undefined && stored.expandedHeight !== undefined) {
      void restoreWindowSize(Math.max(stored.expandedWidth, width), stored.expandedHeight);
    } else if (stored.chatOpen || stored.refOpen || stored.isMaximized) {
      invoke('set_window_size', { width, height: PANEL_WINDOW_HEIGHT }).catch(logResizeFailure);
    }
    reference
      .countDocuments()
      .then(setDocuments)
      .catch((e: unknown) => console.warn('Failed to count reference documents:', e));
  }, [shown, reference]);

  // While the panel is open the arrow keys scroll the thread, except where the user types.
  useEffect(() => {
    if (!shown) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
      if (isEditableTarget(e.target)) return;
      e.preventDefault();
      thread.current?.scrollBy(e.key === 'ArrowUp' ? -ARROW_SCROLL_PX : ARROW_SCROLL_PX);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [shown]);

  const relayout = (change: Partial<PanelLayout>) => {
    const next = { ...layout, ...change };
    setLayout(next);
    writePanelLayout(next);
    invoke('set_window_size', { width: panelWidth(next), height: PANEL_WINDOW_HEIGHT }).catch(logResizeFailure);
    return next;
  };

  const openChat = () => {
    if (!layout.chatOpen) relayout({ chatOpen: true });
  };

  const close = async () => {
    let next = layout;
    try {
      const m = await windowMetrics();
      const scale = m.scaleFactor > 0 ? m.scaleFactor : 1;
      const width = Math.round(m.width / scale);
      const height = Math.round(m.height / scale);
      if (height > MIN_STORED_PANEL_HEIGHT) {
        next = { ...readPanelLayout(), ...layout, expandedWidth: width, expandedHeight: height };
        setLayout(next);
        writePanelLayout(next);
      }
    } catch (e) {
      console.warn('Failed to read the window size:', e);
    }
    systemAudio.setPanelDismissed(true);
    systemAudio.setIsPopoverOpen(false);
    if (next.isMaximized || next.chatOpen || next.refOpen) {
      invoke('set_window_size', CLOSED_SIDE_WINDOW).catch(() => {});
    } else {
      systemAudio.resizeWindow(false);
    }
  };

  const capture = useCallback(async (): Promise<string | null> => {
    if (shooting.current) return null;
    shooting.current = true;
    try {
      return await invoke('capture_to_base64');
    } finally {
      shooting.current = false;
    }
  }, []);

  const toolbarScreenshot = async () => {
    try {
      const image = await capture();
      if (image) {
        systemAudio.addPendingImage(image);
        setAttachmentsOpen(true);
      }
    } catch (e) {
      console.error('Failed to capture screenshot:', e);
    }
  };

  useEffect(() => {
    screenshotAction.current = toolbarScreenshot;
  });

  const askQuickAction = (label: string) => {
    openChat();
    void systemAudio.handleQuickActionClick(expandQuickAction(label), [], label);
  };

  const topics = systemAudio.sttIntelligence.topics ?? [];
  const intents = systemAudio.sttIntelligence.intents ?? [];
  const sentiment = systemAudio.sttIntelligence.sentiment ?? '';
  const mentions = systemAudio.sttEntities.slice(-8).map((e) => e.value);
  const hasSignals = topics.length > 0 || intents.length > 0 || sentiment !== '' || mentions.length > 0;
  const chatAnswers = chatAnswerCount(conversation.messages);
  const status = isPaused ? 'Paused' : capturing ? 'Listening' : 'Assistant';
  const ReferenceColumn = reference.Column;
  const refWidth = layout.refWide ? 560 : 320;
  const PinnedStrip = reference.PinnedStrip;

  return (
    <div
      className={styles.panel}
      data-testid="copilot-panel"
      style={{ '--panel-width': `${panelWidth(layout)}px` } as React.CSSProperties}
    >
      {!setupRequired && (
        <nav className={styles.sidebar} aria-label="Copilot">
          <button type="button" className={styles.sideButton} title="New conversation" aria-label="New conversation" onClick={systemAudio.startNewConversation}>
            <Plus size={14} aria-hidden="true" />
          </button>
          <div className={styles.sideGroup} role="group" aria-label="Default questions">
            {systemAudio.quickActions.map((label) => {
              const Icon = INSIGHT_ICONS[insightIcon(label)];
              return (
                <button key={label} type="button" className={styles.sideButton} title={label} aria-label={label} onClick={() => askQuickAction(label)}>
                  <Icon size={14} aria-hidden="true" />
                </button>
              );
            })}
          </div>
          {hasSignals && (
            <div className={styles.signals} data-testid="live-signals">
              <span className={styles.groupTitle}>Live signals</span>
              <SignalGroup label="Topics" items={topics} />
              <SignalGroup label="Intent" items={intents} />
              <SignalGroup label="Mentions" items={mentions} />
              {sentiment !== '' && (
                <div className={styles.signalGroup}>
                  <span className={styles.groupTitle}>Sentiment</span>
                  <span>{sentiment}</span>
                </div>
              )}
            </div>
          )}
          <SettingsPanel vadConfig={systemAudio.vadConfig} onUpdateVadConfig={(c) => void systemAudio.updateVadConfiguration(c)} />
        </nav>
      )}

      <main className={styles.main}>
        <header className={styles.mainHeader}>
          <span className={styles.threadTitle}>{setupRequired ? 'Setup Required' : 'Auto-detect'}</span>
          <span className={styles.status}>{status}</span>
          {scenarioKey && scenarioKey !== 'generic' && (
            <span className={styles.scenario} title={SCENARIO_TITLE} data-testid="scenario-badge">
              {SCENARIO_PROMPTS[scenarioKey].label}
            </span>
          )}
          <span className={styles.threadTools}>
            <IconButton label={layout.isMaximized ? 'Shrink' : 'Expand'} onClick={() => relayout({ isMaximized: !layout.isMaximized })}>
              {layout.isMaximized ? <Minimize2 size={13} aria-hidden="true" /> : <Maximize2 size={13} aria-hidden="true" />}
            </IconButton>
            <IconButton label="Close" testId="panel-close" onClick={() => void close()}>
              <X size={13} aria-hidden="true" />
            </IconButton>
          </span>
        </header>

        <div className={styles.toolbar} data-testid="panel-toolbar">
          <IconButton
            label={privacy ? privacyTexts(getPlatform()).toolbarOn : privacyTexts(getPlatform()).toolbarOff}
            pressed={privacy}
            onClick={() => void togglePrivacyMode(!privacy)}
          >
            {privacy ? <EyeOff size={13} aria-hidden="true" /> : <Eye size={13} aria-hidden="true" />}
          </IconButton>
          {!setupRequired && (
            <>
              <IconButton label="Chat with data" pressed={layout.chatOpen} badge={layout.chatOpen ? undefined : chatAnswers} onClick={() => relayout({ chatOpen: !layout.chatOpen })}>
                <MessagesSquare size={13} aria-hidden="true" />
              </IconButton>
              <IconButton label="Reference: your resume & notes" pressed={layout.refOpen} badge={layout.refOpen ? undefined : documents} onClick={() => relayout({ refOpen: !layout.refOpen })}>
                <BookOpen size={13} aria-hidden="true" />
              </IconButton>
              <IconButton label={micEnabled ? 'Mute mic' : 'Unmute mic'} pressed={micEnabled} onClick={() => systemAudio.setMicEnabled(!micEnabled)}>
                {micEnabled ? <Mic size={13} aria-hidden="true" /> : <MicOff size={13} aria-hidden="true" />}
              </IconButton>
              {supportsImages && (
                <>
                  <OverlayTooltip label={pendingImages.length > 0 ? 'View attachments' : 'Attach image'}>
                    <Popover
                      open={attachmentsOpen}
                      onOpenChange={setAttachmentsOpen}
                      trigger={
                        <button
                          type="button"
                          className={styles.toolButton}
                          aria-label={pendingImages.length > 0 ? 'View attachments' : 'Attach image'}
                        >
                          <ImageIcon size={13} aria-hidden="true" />
                          {pendingImages.length > 0 && <span className={styles.badge}>{pendingImages.length}</span>}
                        </button>
                      }
                    >
                      <div className={styles.attachments} data-overlay-interactive="">
                        <div className={styles.sliderLine}>
                          <span>Attachments ({pendingImages.length})</span>
                          <button type="button" className={styles.linkButton} onClick={() => chooser.current?.click()}>
                            + Add
                          </button>
                        </div>
                        <div className={styles.thumbs}>
                          {pendingImages.map((image, i) => (
                            <span key={`${i}-${image.slice(0, 16)}`} className={styles.thumb}>
                              <img src={`data:image/png;base64,${image}`} alt={`Attachment ${i + 1}`} />
                              <button type="button" aria-label="Remove attachment" onClick={() => systemAudio.removePendingImage(i)}>
                                <X size={10} aria-hidden="true" />
                              </button>
                            </span>
                          ))}
                        </div>
                      </div>
                    </Popover>
                  </OverlayTooltip>
                  <input
                    ref={chooser}
                    type="file"
                    accept="image/*"
                    multiple
                    hidden
                    data-testid="panel-file-chooser"
                    onChange={(e) => {
                      const files = [...(e.target.files ?? [])];
                      e.target.value = '';
                      void readImageFiles(files).then((urls) => urls.forEach((u) => systemAudio.addPendingImage(base64OfDataUrl(u))));
                    }}
                  />
                  <IconButton label="Screenshot" onClick={() => void toolbarScreenshot()}>
                    <Camera size={13} aria-hidden="true" />
                  </IconButton>
                </>
              )}
            </>
          )}
        </div>

        <div className={styles.mainBody}>
          {!setupRequired && <PinnedStrip />}
          {!setupRequired && error !== '' && (
            <div className={styles.errorBox} role="alert" data-testid="copilot-error">
              <strong>Error</strong>
              <span>{error}</span>
            </div>
          )}
          {setupRequired ? (
            <PermissionFlow onPermissionGranted={() => void systemAudio.startCapture()} />
          ) : (
            <>
              {capturing && (
                <button
                  type="button"
                  className={styles.answerNow}
                  title="Answer the latest point now; don't wait for a pause"
                  disabled={systemAudio.isAIProcessing}
                  onClick={systemAudio.answerNow}
                >
                  {systemAudio.isAIProcessing ? 'Answering…' : 'Answer now'}
                </button>
              )}
              <ResultsSection
                ref={thread}
                variant="transcript"
                conversation={conversation}
                liveQuestion={systemAudio.lastTranscription}
                liveResponse={systemAudio.lastAIResponse}
                liveCitations={systemAudio.lastCitations}
                liveTriageMode={systemAudio.lastTriageMode}
                liveTriageTopic={systemAudio.lastTriageTopic}
                isProcessing={systemAudio.isProcessing}
                isLiveProcessing={systemAudio.isAIProcessing}
                active={capturing || isPaused}
                fill
              />
            </>
          )}
        </div>
      </main>

      {!setupRequired && layout.chatOpen && (
        <ChatColumn
          ref={chat}
          systemAudio={systemAudio}
          wide={layout.chatWide}
          onToggleWide={() => relayout({ chatWide: !layout.chatWide })}
          onClose={() => relayout({ chatOpen: false })}
          pinned={pinned}
          onPinnedChange={(pins) => {
            setPinned(pins);
            writePinnedSuggestions(pins);
          }}
          onScreenshot={capture}
        />
      )}

      {!setupRequired && layout.refOpen && (
        <aside className={styles.refColumn} style={{ flexBasis: refWidth }} data-testid="reference-column">
          <ReferenceColumn
            width={refWidth}
            wide={layout.refWide}
            onToggleWide={() => relayout({ refWide: !layout.refWide })}
            onClose={() => relayout({ refOpen: false })}
          />
        </aside>
      )}
      <button
        type="button"
        className={styles.resizeGrip}
        title="Drag to resize"
        aria-label="Drag to resize"
        data-overlay-interactive=""
        onMouseDown={(e) => {
          if (e.button !== 0) return;
          e.preventDefault();
          startResizeDragging('SouthEast').catch((reason: unknown) => console.error('Failed to start resizing:', reason));
        }}
      >
        <GripHorizontal size={12} aria-hidden="true" />
      </button>
    </div>
  );
}

// The listen buttons of the bar, and the panel anchored below them.
export function SystemAudio({ systemAudio }: { systemAudio: Engine }) {
  const { capturing, isPaused, setupRequired, error, isProcessing, isPopoverOpen } = systemAudio;
  // Answers follow soon after listening starts; the renderer is loaded and warmed before the
  // first one, not by it.
  useEffect(() => {
    if (capturing) void preloadMarkdown();
  }, [capturing]);
  const shown = setupRequired || error !== '' || isPopoverOpen;
  const face = listenButtonFace(systemAudio);
  const ListenIcon = face.icon === 'alert' ? AlertCircle : face.icon === 'spinner' ? Loader2 : face.icon === 'stop' ? Square : Headphones;

  // A close from outside (Escape) is ignored while listening.
  const onOpenChange = (open: boolean) => {
    if (open || capturing) return;
    systemAudio.setPanelDismissed(true);
    systemAudio.setIsPopoverOpen(false);
    if (error !== '') systemAudio.setError('');
  };

  return (
    <P.Root open={shown} onOpenChange={onOpenChange} modal={false}>
      <P.Anchor asChild>
        <span className={styles.listenGroup}>
          {capturing && !setupRequired && (
            <OverlayTooltip label={isPaused ? 'Resume listening' : 'Pause listening'}>
              <button
                type="button"
                className={styles.barButton}
                aria-label={isPaused ? 'Resume listening' : 'Pause listening'}
                data-testid="pause-toggle"
                onClick={() => void (isPaused ? systemAudio.resumeCapture() : systemAudio.pauseCapture())}
              >
                {isPaused ? <Play size={16} aria-hidden="true" /> : <Pause size={16} aria-hidden="true" />}
              </button>
            </OverlayTooltip>
          )}
          <OverlayTooltip label={face.label}>
            <button
              type="button"
              className={`${styles.barButton} ${capturing ? styles.listening : ''}`}
              title={face.label}
              aria-label={face.label}
              aria-pressed={capturing}
              data-testid="listen-toggle"
              data-transcribing={isProcessing ? '' : undefined}
              onClick={() => void (capturing ? systemAudio.stopCapture() : systemAudio.startCapture())}
            >
              <ListenIcon size={16} aria-hidden="true" className={face.icon === 'spinner' ? styles.spin : undefined} />
            </button>
          </OverlayTooltip>
        </span>
      </P.Anchor>
      <P.Portal>
        <P.Content
          className={styles.panelContent}
          side="bottom"
          align="center"
          sideOffset={10}
          collisionPadding={4}
          onOpenAutoFocus={(e) => e.preventDefault()}
          onPointerDownOutside={(e) => {
            // The bar is not "outside": its buttons work on the panel themselves.
            const target = e.target as Element | null;
            if (target?.closest?.('[data-overlay-interactive]')) e.preventDefault();
          }}
          onFocusOutside={(e) => e.preventDefault()}
        >
          <Panel systemAudio={systemAudio} shown={shown} />
        </P.Content>
      </P.Portal>
    </P.Root>
  );
}
