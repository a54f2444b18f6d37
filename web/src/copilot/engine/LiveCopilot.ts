// The live copilot engine behind the overlay: one per overlay page, no React here
// (useSystemAudio.ts wraps it for the bar and the panel). It wires its parts together and gives
// the operations the bar and the panel call:
// - listening.ts: the system-audio capture on and off;
// - intake.ts: the heard segments (system audio and microphone) into the conversation and turns;
// - lanes.ts: the answers, on the transcript lane and the chat lane;
// - backgroundJobs.ts: suggestions, scenario, title and live signals, on one scheduler;
// - persistence.ts: the debounced save of the open conversation;
// - panelVisibility.ts: when the panel opens and closes by itself;
// - store.ts: the state the bar and the panel read.
// New and opened conversations and the account's changes are here, since each of them touches
// every part.
import { invoke, type VadConfig } from '../../bridge';
import { generateConversationId, getConversationById, safeLocalStorage, type Conversation } from '../../data';
import { DEFAULT_SYSTEM_PROMPT } from '../../ai';
import type { TurnAggregatorOptions } from '../turns/aggregator';
import { BackgroundJobs } from './backgroundJobs';
import { TranscriptIntake } from './intake';
import { AnswerLanes } from './lanes';
import { Listening } from './listening';
import { openedConversation } from './messages';
import { watchPage } from './pageSignals';
import { PanelVisibility } from './panelVisibility';
import { ConversationSaver } from './persistence';
import { EngineStore, MIC_ENABLED_KEY, emptyConversation, initialState, readQuickActions, type StatePatch, type SystemAudioState } from './store';
import type { Timers } from './timers';
import { saveVadConfig } from './vadConfig';

export { MIC_ENABLED_KEY, VISUALIZE_ACTION, type SttIntelligence, type SystemAudioState } from './store';
export type { ProcessOptions } from './lanes';
export { TIMING_MARKS } from './timing';

// What the engine needs from the page around it.
export interface EngineEnvironment {
  // The selected persona's text (empty: none).
  persona(): string;
  // The selected output device's id ("" or "default": the system's default).
  outputDeviceId(): string;
  resizeWindow(expanded: boolean): Promise<void> | void;
  // Page clock and timers; tests may shorten the turn gaps and job delays.
  now?: () => number;
  timers?: Timers;
  turnOptions?: TurnAggregatorOptions;
  textJobsDelayMs?: number;
  signalsJobDelayMs?: number;
}

export class LiveCopilot {
  private env: EngineEnvironment;
  private readonly store: EngineStore;
  private readonly panel: PanelVisibility;
  private readonly saver: ConversationSaver;
  private readonly jobs: BackgroundJobs;
  private readonly intake: TranscriptIntake;
  private readonly lanes: AnswerLanes;
  private readonly listening: Listening;
  private attached = false;
  private unwatchPage: (() => void) | null = null;

  readonly startCapture: Listening['start'];
  readonly stopCapture: Listening['stop'];
  readonly pauseCapture: Listening['pause'];
  readonly resumeCapture: Listening['resume'];
  readonly commitHeardLine: TranscriptIntake['commitHeardLine'];
  readonly handleMicSegment: TranscriptIntake['micSegment'];
  readonly processWithAI: AnswerLanes['processWithAI'];
  readonly answerNow: AnswerLanes['answerNow'];
  readonly handleQuickActionClick: AnswerLanes['handleQuickActionClick'];
  readonly retryChat: AnswerLanes['retryChat'];
  readonly flushSave: ConversationSaver['flush'];

  constructor(env: EngineEnvironment) {
    this.env = env;
    this.panel = new PanelVisibility(() => void this.env.resizeWindow(true));
    this.store = new EngineStore(initialState(), this.panel.settle);
    const host = {
      state: this.store.get,
      set: (patch: StatePatch) => this.store.set(patch),
      changeConversation: (next: Conversation, patch?: StatePatch) => this.changeConversation(next, patch),
      now: () => (this.env.now ? this.env.now() : Date.now()),
    };
    this.saver = new ConversationSaver(() => this.store.get().conversation, { timers: env.timers });
    this.jobs = new BackgroundJobs(
      { ...host, persona: () => this.env.persona() },
      { timers: env.timers, textJobsDelayMs: env.textJobsDelayMs, signalsJobDelayMs: env.signalsJobDelayMs },
    );
    this.lanes = new AnswerLanes({ ...host, personaPrompt: () => this.personaPrompt(), takePendingTurn: () => this.intake.takePendingTurn() });
    this.intake = new TranscriptIntake(
      {
        ...host,
        answer: (text, messages, images, speaker, options) => this.lanes.processWithAI(text, this.personaPrompt(), messages, images, speaker, undefined, options),
      },
      { turnOptions: env.turnOptions },
    );
    this.listening = new Listening({
      ...host,
      outputDeviceId: () => this.env.outputDeviceId(),
      grow: () => void this.env.resizeWindow(true),
      beginPeriod: () => {
        this.newLiveConversation();
        this.intake.beginSession();
        this.panel.listeningStarted();
      },
      endPeriod: () => this.intake.endSession(),
      flush: () => this.saver.flush(),
    });
    this.startCapture = this.listening.start;
    this.stopCapture = this.listening.stop;
    this.pauseCapture = this.listening.pause;
    this.resumeCapture = this.listening.resume;
    this.commitHeardLine = this.intake.commitHeardLine;
    this.handleMicSegment = this.intake.micSegment;
    this.processWithAI = this.lanes.processWithAI;
    this.answerNow = this.lanes.answerNow;
    this.handleQuickActionClick = this.lanes.handleQuickActionClick;
    this.retryChat = this.lanes.retryChat;
    this.flushSave = this.saver.flush;
    this.jobs.personaChanged();
  }

  getState = (): SystemAudioState => this.store.get();
  subscribe = (listener: () => void): (() => void) => this.store.subscribe(listener);

  setEnvironment(env: EngineEnvironment): void {
    this.env = env;
  }

  private personaPrompt(): string {
    const p = this.env.persona();
    return p && p.trim() !== '' ? p : DEFAULT_SYSTEM_PROMPT;
  }

  // Every change of the conversation goes through here: it is saved, and it may call for the
  // background jobs.
  private changeConversation(next: Conversation, patch: StatePatch = {}): void {
    this.store.set({ ...patch, conversation: next });
    this.saver.changed();
    this.jobs.messagesChanged();
  }

  // --- the page ---

  // Starts the engine's subscriptions: the capture events, the other windows' signals and the
  // page's going away.
  attach(): void {
    if (this.attached) return;
    this.attached = true;
    this.intake.attach();
    this.unwatchPage = watchPage({
      startListening: () => {
        if (!this.store.get().capturing) void this.startCapture();
      },
      openConversation: (id) => void this.openConversation(id),
      quickActionsChanged: () => this.store.set({ quickActions: readQuickActions() }),
      hidden: () => void this.saver.flush(),
      gone: () => this.listening.stopForPage(),
    });
    this.listening.stopOrphan(() => this.attached);
  }

  // The page goes away (or its component is unmounted): the capture it started stops, the
  // held turn is dropped, and what is unsaved is written. A later `attach` starts over.
  detach(): void {
    if (!this.attached) return;
    this.attached = false;
    this.intake.detach();
    this.unwatchPage?.();
    this.unwatchPage = null;
    this.jobs.cancel();
    this.listening.release();
    void this.saver.flush();
  }

  // --- conversations ---

  // The conversation held gives way to an empty one; what is unsaved of it is written meanwhile.
  private newLiveConversation(): void {
    const conversation = emptyConversation(generateConversationId('sysaudio'));
    void this.saver.putAside();
    this.jobs.conversationReplaced(conversation);
    this.store.set({ conversation, scenarioKey: null, untranscribed: [] });
    this.jobs.personaChanged();
  }

  startNewConversation = (): void => {
    this.lanes.silence();
    this.setPanelDismissed(false);
    this.startOver({ setupRequired: false, isPopoverOpen: true });
  };

  // The signed-in account changed. What this page holds belongs to the account it was heard
  // under: after a sign-out it is written at once (the local data stays that account's until
  // the next account's first synchronisation replaces it); after a switch straight to another
  // account it is never written, since that would file it under the new account. Listening
  // stops, answers in flight no longer land, and the engine starts over with an empty
  // conversation.
  accountChanged = async ({ saveUnsaved }: { saveUnsaved: boolean }): Promise<void> => {
    this.lanes.silence();
    if (saveUnsaved) await this.saver.flush();
    else await this.saver.discard();
    if (this.store.get().capturing) await this.stopCapture();
    this.startOver({ isPopoverOpen: false, pendingImages: [] });
  };

  // Forgets the turns heard so far and everything shown of them, and starts an empty live
  // conversation; `patch` holds what the caller sets besides.
  private startOver(patch: StatePatch): void {
    this.intake.forgetTurns();
    this.jobs.forgetResults();
    this.newLiveConversation();
    this.store.set({
      lastTranscription: '',
      lastSpeaker: '',
      lastAIResponse: '',
      lastCitations: [],
      lastTriageMode: undefined,
      lastTriageTopic: undefined,
      chatQuestion: '',
      chatResponse: '',
      chatCitations: [],
      chatError: '',
      error: '',
      isProcessing: false,
      isAIProcessing: false,
      isChatProcessing: false,
      liveInsights: [],
      sttEntities: [],
      sttIntelligence: {},
      ...patch,
    });
  }

  openConversation = async (id: string): Promise<void> => {
    try {
      const stored = await getConversationById(id);
      if (!stored) return;
      await this.saver.flush();
      const opened = openedConversation(stored);
      // What was just read is what is stored: nothing to save until it changes.
      this.saver.replaced();
      this.jobs.conversationReplaced(opened.conversation);
      this.setPanelDismissed(false);
      this.store.set({ ...opened, scenarioKey: null, untranscribed: [], chatError: '', isPopoverOpen: true });
      this.jobs.personaChanged();
      void this.env.resizeWindow(true);
    } catch (reason) {
      console.error('Failed to open conversation:', reason);
    }
  };

  setConversation = (conversation: Conversation): void => {
    this.changeConversation(conversation);
  };

  // Until a detection succeeded for the conversation, the scenario follows the persona.
  personaChanged(): void {
    this.jobs.personaChanged();
  }

  // --- settings and small operations ---

  updateVadConfiguration = async (config: VadConfig): Promise<void> => {
    this.store.set({ vadConfig: config });
    saveVadConfig(config);
    try {
      await invoke('update_vad_config', { config });
    } catch (reason) {
      console.error('Failed to update VAD config:', reason);
    }
  };

  setMicEnabled = (on: boolean): void => {
    safeLocalStorage.setItem(MIC_ENABLED_KEY, on ? 'true' : 'false');
    this.store.set({ micEnabled: on });
  };

  addPendingImage = (base64: string): void => {
    this.store.set({ pendingImages: [...this.store.get().pendingImages, base64] });
  };

  removePendingImage = (index: number): void => {
    this.store.set({ pendingImages: this.store.get().pendingImages.filter((_, i) => i !== index) });
  };

  setIsPopoverOpen = (open: boolean): void => {
    this.store.set({ isPopoverOpen: open });
  };

  setPanelDismissed = (dismissed: boolean): void => {
    this.panel.setDismissed(dismissed);
  };

  resizeWindow = (expanded: boolean): void => {
    void this.env.resizeWindow(expanded);
  };

  setError = (error: string): void => {
    this.store.set({ error });
  };
}
