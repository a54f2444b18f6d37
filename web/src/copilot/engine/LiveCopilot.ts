// The live copilot engine behind the overlay: listening on and off, each heard segment through
// transcription and the filters into the open conversation and the turn aggregator, triaged
// answers on the transcript lane, questions and quick actions on the chat lane, the background
// jobs (follow-up suggestions, scenario, title, live signals), the voice-activity settings, and
// saving the open conversation. One engine per overlay page; no React here (useSystemAudio.ts
// wraps it for the bar and the panel).
import { backendReadIntelligence, type TranscriptEntity } from '../../backend';
import { invoke, listen, type Unlisten, type VadConfig } from '../../bridge';
import {
  CONVERSATION_SAVE_DEBOUNCE_MS,
  STORAGE_KEYS,
  START_LISTENING_KEY,
  generateConversationId,
  generateConversationTitle,
  generateMessageId,
  getConversationById,
  getResponseSettings,
  isHeardTranscriptMessage,
  readConversationSelected,
  safeLocalStorage,
  saveConversation,
  setSyncedItem,
  toChatAnalysisHistory,
  toHistoryMessages,
  buildTranscriptContext,
  transcriptCitation,
  type Citation,
  type Conversation,
  type Message,
  type MessageOrigin,
} from '../../data';
import { fetchAIResponse, fetchSTT, fetchSTTRich, userFacingMessage } from '../ai/pipeline';
import { readTriage, type TriageMode } from '../ai/triage';
import { buildCopilotSystemPrompt, buildInterviewSystemPrompt } from '../prompts/builders';
import { px } from '../prompts/catalogue';
import { SCENARIO_PROMPTS, type ScenarioKey } from '../prompts/tables';
import { CHAT_ANALYSIS_SYSTEM_PROMPT, DEFAULT_QUICK_ACTIONS, DEFAULT_SYSTEM_PROMPT } from '../prompts/texts';
import { TurnAggregator, joinFragments, type LiveTurn, type TurnAggregatorOptions } from '../turns/aggregator';
import { isRealTranscription, isSpeakerBleed, looksLikeQuestion, prefilterTurn } from '../turns/filters';
import { buildLiveTurnContext } from '../turns/liveContext';
import { detectScenario, generateConversationLabel, inferScenarioFromPersona, resolveLiveScenario } from './scenario';
import { LIVE_INSIGHTS_PROMPT, parseSuggestions, type Suggestion } from './suggestions';
import { LiveUpdates } from './liveUpdates';
import { loadVadConfig, saveVadConfig } from './vadConfig';

export const MIC_ENABLED_KEY = 'mic_enabled';
export const VISUALIZE_ACTION = 'Visualize as diagram';
const MAX_ENTITIES = 40;
const PREVIOUS_TURNS = 4;
const INTERVIEW_MAX_TOKENS = 1200;
const INSIGHTS_GROWTH = 200;
const SIGNALS_GROWTH = 400;
const SCENARIO_GROWTH = 400;

// Timing marks of the system-audio road, one of each kind kept (the newest): the latency
// benchmark reads them; they cost a few microseconds.
export const TIMING_MARKS = {
  segment: 'tavelin:copilot-segment',
  heard: 'tavelin:copilot-heard',
  answerRequest: 'tavelin:copilot-answer-request',
  firstPiece: 'tavelin:copilot-first-piece',
} as const;

function mark(name: string): void {
  const p = globalThis.performance;
  if (typeof p?.mark !== 'function') return;
  p.clearMarks?.(name);
  p.mark(name);
}

export interface SttIntelligence {
  topics?: string[];
  intents?: string[];
  sentiment?: string;
}

export interface SystemAudioState {
  capturing: boolean;
  isPaused: boolean;
  isProcessing: boolean;
  isAIProcessing: boolean;
  isChatProcessing: boolean;
  lastTranscription: string;
  lastSpeaker: string;
  lastAIResponse: string;
  lastCitations: Citation[];
  lastTriageMode?: TriageMode;
  lastTriageTopic?: string;
  chatQuestion: string;
  chatResponse: string;
  chatCitations: Citation[];
  error: string;
  setupRequired: boolean;
  isPopoverOpen: boolean;
  conversation: Conversation;
  quickActions: string[];
  liveInsights: Suggestion[];
  insightsLoading: boolean;
  sttEntities: TranscriptEntity[];
  sttIntelligence: SttIntelligence;
  scenarioKey: ScenarioKey | null;
  vadConfig: VadConfig;
  micEnabled: boolean;
  pendingImages: string[];
}

export interface ProcessOptions {
  forced?: boolean;
  skipUserCommit?: boolean;
  turnParts?: number;
}

// What the engine needs from the page around it.
export interface EngineEnvironment {
  // The selected persona's text (empty: none).
  persona(): string;
  // The selected output device's id ("" or "default": the system's default).
  outputDeviceId(): string;
  resizeWindow(expanded: boolean): Promise<void> | void;
  // Page clock and timers; tests may shorten the turn gaps and job delays.
  now?: () => number;
  turnOptions?: TurnAggregatorOptions;
  textJobsDelayMs?: number;
  signalsJobDelayMs?: number;
}

function emptyConversation(id = ''): Conversation {
  return { id, title: '', messages: [], createdAt: 0, updatedAt: 0 };
}

function readQuickActions(): string[] {
  const text = safeLocalStorage.getItem(STORAGE_KEYS.SYSTEM_AUDIO_QUICK_ACTIONS);
  if (text === null) return [...DEFAULT_QUICK_ACTIONS];
  try {
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) return [...DEFAULT_QUICK_ACTIONS];
    const list = parsed.filter((x): x is string => typeof x === 'string');
    if (!list.includes(VISUALIZE_ACTION)) {
      list.push(VISUALIZE_ACTION);
      void setSyncedItem(STORAGE_KEYS.SYSTEM_AUDIO_QUICK_ACTIONS, JSON.stringify(list));
    }
    return list;
  } catch {
    return [...DEFAULT_QUICK_ACTIONS];
  }
}

function base64ToWav(base64: string): Blob {
  const binary = atob(base64.includes(',') ? base64.slice(base64.indexOf(',') + 1) : base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type: 'audio/wav' });
}

function messageOf(reason: unknown): string {
  if (reason instanceof Error) return userFacingMessage(reason);
  if (typeof reason === 'string') return reason;
  return '';
}

function isAbort(reason: unknown): boolean {
  return reason instanceof DOMException ? reason.name === 'AbortError' : /cancelled|aborted/i.test(messageOf(reason));
}

function newestBy(messages: readonly Message[], keep: (m: Message) => boolean): Message | undefined {
  let best: Message | undefined;
  for (const m of messages) if (keep(m) && (!best || m.timestamp > best.timestamp)) best = m;
  return best;
}

// The newest user message that is not a typed question (absent origin counts as heard).
function newestHeardUser(messages: readonly Message[]): Message | undefined {
  return messages.find((m) => m.role === 'user' && m.origin !== 'chat');
}

// The newest heard lines (newest first) that make up `text`: one line, or the fragments of one
// turn joined as the aggregator joined them; null when `text` is not the conversation's newest
// heard speech.
function newestLinesOf(text: string, messages: readonly Message[]): Message[] | null {
  const target = text.trim();
  const lines: Message[] = [];
  const fragments: string[] = [];
  for (const m of messages) {
    if (m.role !== 'user' || m.origin === 'chat') continue;
    lines.push(m);
    fragments.unshift(m.content);
    const joined = joinFragments(fragments);
    if (joined === target) return lines;
    if (joined.length > target.length) return null;
  }
  return null;
}

// Whether `text` is already in the conversation as its newest heard lines.
export function isAlreadyCommitted(text: string, messages: readonly Message[]): boolean {
  return text.trim() === '' || newestLinesOf(text, messages) !== null;
}

// The messages without the heard lines of `speaker`'s turn being answered: the request carries
// that turn as its latest message, and once is enough.
export function withoutTurnLines(text: string, speaker: string, messages: readonly Message[]): readonly Message[] {
  const lines = newestLinesOf(text, messages);
  if (!lines || text.trim() === '' || lines.some((m) => (m.speaker || 'Them') !== speaker)) return messages;
  const drop = new Set(lines);
  return messages.filter((m) => !drop.has(m));
}

function userContentLength(messages: readonly Message[]): number {
  return messages.reduce((n, m) => (m.role === 'user' ? n + m.content.length : n), 0);
}

function normalizeIntelligence(reply: Record<string, unknown>): SttIntelligence {
  const texts = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string' && x.trim() !== '') : undefined);
  const out: SttIntelligence = {};
  const topics = texts(reply.topics);
  const intents = texts(reply.intents);
  if (topics?.length) out.topics = topics;
  if (intents?.length) out.intents = intents;
  if (typeof reply.sentiment === 'string' && reply.sentiment.trim() !== '') out.sentiment = reply.sentiment;
  return out;
}

type Listener = () => void;

export class LiveCopilot {
  private state: SystemAudioState;
  private readonly listeners = new Set<Listener>();
  private env: EngineEnvironment;

  private aggregator: TurnAggregator;
  private previousTurns: string[] = [];
  private counters = { chat: 0, transcript: 0 };
  private captureSession: AbortController | null = null;
  private starts = 0;
  private segmentsInFlight = 0;

  // Background jobs.
  private jobsTimer: ReturnType<typeof setTimeout> | null = null;
  private signalsTimer: ReturnType<typeof setTimeout> | null = null;
  private jobRunning = { insights: false, scenario: false, title: false, signals: false };
  private insightsLength = -1;
  private signalsLength = -1;
  private scenarioLength = -1;
  private scenarioDetected = false;
  private titleDone = false;
  private lastMessageCount = 0;

  // Panel.
  private panelDismissed = safeLocalStorage.getItem(STORAGE_KEYS.PANEL_DISMISSED) === 'true';
  private autoOpened = false;
  private lastWanted: boolean | null = null;

  // Saving: the version of the conversation in memory against the version last written.
  private version = 0;
  private savedVersion = 0;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private saving: Promise<void> | null = null;

  private unlisteners: Unlisten[] = [];
  private detachWindow: (() => void) | null = null;
  private attached = false;

  constructor(env: EngineEnvironment) {
    this.env = env;
    this.aggregator = new TurnAggregator((turn) => this.onTurn(turn), env.turnOptions);
    this.state = {
      capturing: false,
      isPaused: false,
      isProcessing: false,
      isAIProcessing: false,
      isChatProcessing: false,
      lastTranscription: '',
      lastSpeaker: '',
      lastAIResponse: '',
      lastCitations: [],
      chatQuestion: '',
      chatResponse: '',
      chatCitations: [],
      error: '',
      setupRequired: false,
      isPopoverOpen: false,
      conversation: emptyConversation(),
      quickActions: readQuickActions(),
      liveInsights: [],
      insightsLoading: false,
      sttEntities: [],
      sttIntelligence: {},
      scenarioKey: null,
      vadConfig: loadVadConfig(),
      micEnabled: safeLocalStorage.getItem(MIC_ENABLED_KEY) !== 'false',
      pendingImages: [],
    };
    this.personaChanged();
  }

  // --- state ---

  getState = (): SystemAudioState => this.state;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  setEnvironment(env: EngineEnvironment): void {
    this.env = env;
  }

  private now(): number {
    return this.env.now ? this.env.now() : Date.now();
  }

  private set(patch: Partial<SystemAudioState>): void {
    this.state = { ...this.state, ...patch };
    this.syncPanel();
    for (const listener of [...this.listeners]) listener();
  }

  // Every change of the conversation goes through here; it schedules the save.
  private changeConversation(next: Conversation, patch: Partial<SystemAudioState> = {}): void {
    this.version++;
    this.set({ ...patch, conversation: next });
    this.scheduleSave();
    this.messagesChanged();
  }

  private current(lane: 'chat' | 'transcript', id: number): boolean {
    return this.counters[lane] === id;
  }

  // --- lifecycle ---

  // Starts the engine's subscriptions: the capture events, the other windows' signals and the
  // page's going away.
  attach(): void {
    if (this.attached) return;
    this.attached = true;
    const subscribe = <E extends 'speech-detected' | 'speech-discarded' | 'audio-encoding-error'>(
      event: E,
      handler: Parameters<typeof listen<E>>[1],
    ) => {
      listen(event, handler).then(
        (un) => (this.attached ? this.unlisteners.push(un) : un()),
        (error: unknown) => {
          console.error('Failed to setup speech listener:', error);
          this.set({ error: 'Failed to setup speech listener' });
        },
      );
    };
    subscribe('speech-detected', (e) => void this.onSystemSegment(e.payload));
    subscribe('speech-discarded', (e) => console.log('Speech discarded:', e.payload));
    subscribe('audio-encoding-error', (e) => {
      this.set({ error: `Failed to process audio: ${String(e.payload)}`, isProcessing: false, isAIProcessing: false });
    });

    if (typeof window !== 'undefined') {
      const onStorage = (e: StorageEvent) => {
        if (e.key === START_LISTENING_KEY && e.newValue !== null && !this.state.capturing) void this.startCapture();
        if (e.key === STORAGE_KEYS.SELECTED_CONVERSATION_EVENT && e.newValue !== null) {
          const selected = readConversationSelected(e.newValue);
          if (selected) void this.openConversation(selected.id);
        }
        if (e.key === STORAGE_KEYS.SYSTEM_AUDIO_QUICK_ACTIONS || e.key === null) this.set({ quickActions: readQuickActions() });
      };
      const onHide = () => void this.flushSave();
      const onVisibility = () => {
        if (document.visibilityState === 'hidden') onHide();
      };
      // The page goes away (closed or reloaded): what it listened to stops with it, so a new
      // page starts from "Start listening" with nothing running behind it.
      const onPageHide = () => {
        onHide();
        this.stopCapturesOfPage();
      };
      window.addEventListener('storage', onStorage);
      window.addEventListener('pagehide', onPageHide);
      document.addEventListener('visibilitychange', onVisibility);
      this.detachWindow = () => {
        window.removeEventListener('storage', onStorage);
        window.removeEventListener('pagehide', onPageHide);
        document.removeEventListener('visibilitychange', onVisibility);
      };
    }

    // A capture left running by a page that went away without stopping it (its web process
    // ended, say) is nobody's: this page is not listening, so it is stopped.
    const starts = this.starts;
    invoke('get_capture_status').then(
      (running) => {
        if (running && this.attached && starts === this.starts && !this.state.capturing) {
          invoke('stop_system_audio_capture').catch(() => {});
        }
      },
      () => {},
    );
  }

  private stopCapturesOfPage(): void {
    if (!this.state.capturing) return;
    invoke('stop_system_audio_capture').catch(() => {});
    if (this.state.micEnabled) invoke('stop_mic_capture').catch(() => {});
  }

  // The page goes away (or its component is unmounted): the capture it started stops, the
  // held turn is dropped, and what is unsaved is written. A later `attach` starts over.
  detach(): void {
    if (!this.attached) return;
    this.attached = false;
    for (const un of this.unlisteners.splice(0)) un();
    this.detachWindow?.();
    this.detachWindow = null;
    this.aggregator.reset();
    this.aggregator.hold(false);
    this.segmentsInFlight = 0;
    this.captureSession?.abort();
    this.captureSession = null;
    if (this.jobsTimer) clearTimeout(this.jobsTimer);
    if (this.signalsTimer) clearTimeout(this.signalsTimer);
    this.jobsTimer = this.signalsTimer = null;
    if (this.state.capturing) {
      this.set({ capturing: false, isPaused: false, isProcessing: false });
      invoke('stop_system_audio_capture').catch(() => {});
    }
    void this.flushSave();
  }

  // --- listening ---

  startCapture = async (): Promise<void> => {
    this.starts++;
    this.set({ error: '' });
    let access: boolean;
    try {
      access = await invoke('check_system_audio_access');
    } catch (reason) {
      this.set({ error: messageOf(reason) || 'Failed to start capture', isPopoverOpen: true });
      return;
    }
    if (!access) {
      this.set({ setupRequired: true, isPopoverOpen: true });
      void this.env.resizeWindow(true);
      return;
    }
    await this.flushSave();
    this.newLiveConversation();
    this.captureSession?.abort();
    this.captureSession = new AbortController();
    this.autoOpened = false;
    this.set({ capturing: true, isPaused: false, setupRequired: false });
    try {
      await invoke('stop_system_audio_capture');
      await this.startSystemCapture();
    } catch (reason) {
      // Listening stays on: the listen button shows the error, and pressing it stops and clears it.
      this.set({ error: messageOf(reason) || 'Failed to start capture', isPopoverOpen: true });
      void this.env.resizeWindow(true);
    }
  };

  private startSystemCapture(): Promise<null> {
    const id = this.env.outputDeviceId();
    return invoke('start_system_audio_capture', { vadConfig: this.state.vadConfig, deviceId: id === '' || id === 'default' ? null : id });
  }

  stopCapture = async (): Promise<void> => {
    this.captureSession?.abort();
    this.captureSession = null;
    this.aggregator.reset();
    this.aggregator.hold(false);
    this.previousTurns = [];
    this.segmentsInFlight = 0;
    this.set({
      capturing: false,
      isProcessing: false,
      isAIProcessing: false,
      isPopoverOpen: false,
      isPaused: false,
      lastTranscription: '',
      lastAIResponse: '',
      error: '',
    });
    const flushed = this.flushSave();
    try {
      await invoke('stop_system_audio_capture');
    } catch (reason) {
      this.set({ error: `Failed to stop capture: ${messageOf(reason)}` });
    }
    await flushed;
  };

  pauseCapture = async (): Promise<void> => {
    try {
      await invoke('stop_system_audio_capture');
    } catch (reason) {
      console.error('Failed to pause capture:', reason);
    }
    this.set({ isPaused: true });
  };

  resumeCapture = async (): Promise<void> => {
    this.set({ isPaused: false });
    try {
      await this.startSystemCapture();
    } catch (reason) {
      this.set({ error: `Failed to resume: ${messageOf(reason)}` });
    }
  };

  private newLiveConversation(): void {
    this.version++;
    this.savedVersion = this.version;
    this.scenarioDetected = false;
    this.scenarioLength = -1;
    this.titleDone = false;
    this.lastMessageCount = 0;
    this.set({ conversation: emptyConversation(generateConversationId('sysaudio')), scenarioKey: null });
    this.personaChanged();
  }

  startNewConversation = (): void => {
    void this.flushSave();
    this.counters.chat++;
    this.counters.transcript++;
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
    this.counters.chat++;
    this.counters.transcript++;
    if (saveUnsaved) {
      await this.flushSave();
    } else {
      if (this.saveTimer) clearTimeout(this.saveTimer);
      this.saveTimer = null;
      this.savedVersion = this.version;
      if (this.saving) await this.saving;
    }
    if (this.state.capturing) await this.stopCapture();
    this.startOver({ isPopoverOpen: false, pendingImages: [] });
  };

  // Forgets the turns heard so far and everything shown of them, and starts an empty live
  // conversation; `patch` holds what the caller sets besides.
  private startOver(patch: Partial<SystemAudioState>): void {
    this.aggregator.reset();
    this.previousTurns = [];
    this.insightsLength = -1;
    this.signalsLength = -1;
    this.newLiveConversation();
    this.set({
      lastTranscription: '',
      lastSpeaker: '',
      lastAIResponse: '',
      lastCitations: [],
      lastTriageMode: undefined,
      lastTriageTopic: undefined,
      chatQuestion: '',
      chatResponse: '',
      chatCitations: [],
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

  // --- heard speech ---

  private async onSystemSegment(base64: string): Promise<void> {
    if (!this.state.capturing) return;
    mark(TIMING_MARKS.segment);
    const session = this.captureSession;
    this.segmentsInFlight++;
    // Speech that was heard is on its way to the turn: the turn it may continue stays open
    // until its transcription is in.
    this.aggregator.hold(true);
    this.set({ isProcessing: true });
    try {
      const audio = base64ToWav(base64);
      let result;
      try {
        result = await fetchSTTRich({ audio, signal: session?.signal });
      } catch (reason) {
        if (session?.signal.aborted || isAbort(reason)) return;
        this.set({ error: messageOf(reason) || 'Failed to transcribe audio', isPopoverOpen: true });
        return;
      }
      if (session !== this.captureSession) return;
      if (result.entities?.length) this.mergeEntities(result.entities);
      const text = result.transcript;
      if (isRealTranscription(text)) {
        const speaker = result.speaker || 'Them';
        this.set({ lastTranscription: text, lastSpeaker: speaker, error: '' });
        this.commitHeardLine(text, speaker);
        mark(TIMING_MARKS.heard);
        this.aggregator.add({ text, speaker: result.speaker, at: this.now() });
      } else {
        console.log('Skipped non-speech STT result:', text);
      }
    } catch (reason) {
      console.error('Failed to process speech:', reason);
      this.set({ error: 'Failed to process speech' });
    } finally {
      if (session === this.captureSession) {
        this.segmentsInFlight = Math.max(0, this.segmentsInFlight - 1);
        this.aggregator.hold(this.segmentsInFlight > 0);
        this.set({ isProcessing: this.segmentsInFlight > 0 });
      }
    }
  }

  private mergeEntities(entities: readonly TranscriptEntity[]): void {
    const list = [...this.state.sttEntities];
    const seen = new Set(list.map((e) => e.value.trim().toLowerCase()));
    for (const entity of entities) {
      if (!entity || typeof entity.value !== 'string') continue;
      const value = entity.value.trim();
      const key = value.toLowerCase();
      if (key === '' || seen.has(key)) continue;
      seen.add(key);
      list.push({ label: typeof entity.label === 'string' ? entity.label : '', value });
    }
    this.set({ sttEntities: list.slice(-MAX_ENTITIES) });
  }

  // A microphone segment (the user's own voice).
  handleMicSegment = async (base64: string): Promise<void> => {
    if (this.state.isPaused) return;
    try {
      const text = await fetchSTT({ audio: base64ToWav(base64) });
      if (this.state.isPaused || !this.state.capturing) return;
      if (!isRealTranscription(text)) return;
      const before = this.state.conversation.messages;
      if (isSpeakerBleed(text, before, this.now())) {
        console.log('[mic] dropped speaker bleed:', text.slice(0, 60));
        return;
      }
      this.commitHeardLine(text, 'You');
      await this.processWithAI(text, this.persona(), before, [], 'You', undefined, { skipUserCommit: true });
    } catch (reason) {
      this.set({ error: messageOf(reason) || 'Microphone transcription failed.' });
    }
  };

  commitHeardLine = (text: string, speaker: string): void => {
    const content = text.trim();
    if (content === '') return;
    const conversation = this.state.conversation;
    if (newestHeardUser(conversation.messages)?.content === content) return;
    const now = this.now();
    const message: Message = { id: generateMessageId('user', now), role: 'user', content, timestamp: now, speaker, origin: 'transcript' };
    this.changeConversation({
      ...conversation,
      messages: [message, ...conversation.messages],
      updatedAt: now,
      title: conversation.title || generateConversationTitle(content),
    });
  };

  private onTurn(turn: LiveTurn): void {
    const verdict = prefilterTurn(turn.text, { previousTurns: this.previousTurns });
    if (!verdict.pass) {
      console.log(`Copilot skipped turn (${verdict.reason}):`, turn.text);
      return;
    }
    this.previousTurns = [...this.previousTurns, turn.text].slice(-PREVIOUS_TURNS);
    const images = this.state.pendingImages;
    void this.processWithAI(turn.text, this.persona(), this.state.conversation.messages, images, turn.speaker ?? 'Them', undefined, {
      skipUserCommit: true,
      turnParts: turn.parts,
    });
    if (images.length > 0) this.set({ pendingImages: [] });
  }

  private persona(): string {
    const p = this.env.persona();
    return p && p.trim() !== '' ? p : DEFAULT_SYSTEM_PROMPT;
  }

  // --- answering ---

  processWithAI = async (
    text: string,
    personaPrompt: string,
    messages: readonly Message[],
    images: readonly string[] = [],
    speaker?: string,
    displayLabel?: string,
    options: ProcessOptions = {},
  ): Promise<void> => {
    if (text.trim() === '' && images.length === 0) return;
    const lane = speaker !== undefined ? 'transcript' : 'chat';
    const triage = lane === 'transcript' && !options.forced;
    const id = ++this.counters[lane];
    const conversationId = this.state.conversation.id;

    if (lane === 'transcript') {
      this.set({
        isAIProcessing: true,
        lastAIResponse: '',
        lastCitations: [],
        error: '',
        lastTriageMode: triage ? undefined : 'answer',
        lastTriageTopic: undefined,
        lastTranscription: text,
        lastSpeaker: speaker ?? '',
      });
    } else {
      const now = this.now();
      const conversation = this.state.conversation;
      const question: Message = { id: generateMessageId('user', now), role: 'user', content: text, timestamp: now, origin: 'chat' };
      if (displayLabel) question.displayLabel = displayLabel;
      this.changeConversation(
        { ...conversation, messages: [question, ...conversation.messages], updatedAt: now, title: conversation.title || text },
        { isChatProcessing: true, chatResponse: '', chatCitations: [], error: '', chatQuestion: text },
      );
    }

    const scenario = resolveLiveScenario({ detected: this.state.scenarioKey, personaPrompt, usePersona: true });
    const interview = lane === 'transcript' && !options.forced && scenario === 'interview_candidate';
    const systemPrompt =
      lane === 'chat'
        ? px('chat.analysis', CHAT_ANALYSIS_SYSTEM_PROMPT)
        : interview
          ? buildInterviewSystemPrompt(personaPrompt, this.responseLength(), triage)
          : buildCopilotSystemPrompt(personaPrompt, SCENARIO_PROMPTS[scenario]?.prompt ?? '', triage);
    const earlier = lane === 'transcript' ? withoutTurnLines(text, speaker ?? '', messages) : messages;
    const history = lane === 'chat' ? toChatAnalysisHistory([...messages], conversationId) : toHistoryMessages([...earlier]);
    const extraContext =
      lane === 'chat'
        ? buildTranscriptContext([...messages], conversationId) || undefined
        : buildLiveTurnContext({
            messages: earlier,
            conversationId,
            text,
            speaker,
            looksLikeQuestion: looksLikeQuestion(text),
            parts: options.turnParts ?? 1,
          });
    const baseCitation = lane === 'chat' ? transcriptCitation([...messages], conversationId) : null;
    let citations: Citation[] = baseCitation ? [baseCitation] : [];
    this.setLane(lane, id, { citations });

    let full = '';
    let failed = false;
    if (lane === 'transcript') mark(TIMING_MARKS.answerRequest);
    try {
      const stream = fetchAIResponse({
        systemPrompt,
        history,
        userMessage: lane === 'transcript' ? `${speaker}: ${text}` : text,
        imagesBase64: images,
        extraContext,
        useWeb: lane === 'chat',
        skipLengthWrapper: interview || undefined,
        maxTokens: interview ? INTERVIEW_MAX_TOKENS : undefined,
        onCitations: (retrieved) => {
          citations = [...citations, ...retrieved];
          this.setLane(lane, id, { citations });
        },
      });
      const screen = new LiveUpdates();
      try {
        for await (const piece of stream) {
          if (lane === 'transcript' && full === '') mark(TIMING_MARKS.firstPiece);
          full += piece;
          if (!this.current(lane, id)) {
            screen.cancel();
            continue;
          }
          if (!triage) {
            const text = full;
            screen.show(() => this.setLane(lane, id, { text }));
            continue;
          }
          const read = readTriage(full);
          if (read.status === 'resolved' && read.mode !== 'skip') {
            const { mode, topic, body } = read;
            screen.show(() => {
              if (this.current(lane, id)) this.set({ lastTriageMode: mode, lastTriageTopic: topic, lastAIResponse: body });
            });
          }
        }
        screen.flush();
      } catch (reason) {
        failed = true;
        screen.cancel();
        if (this.current(lane, id)) this.set({ error: messageOf(reason) || 'Failed to get AI response' });
      }
      if (!this.current(lane, id)) return;
      // A stream cut off part-way is no answer: it stays out of the conversation, and the
      // error says what happened.
      if (failed) return;

      let mode: TriageMode | 'skip' = 'answer';
      let topic: string | undefined;
      let body = full;
      if (triage && full.trim() !== '') {
        const read = readTriage(full);
        if (read.status === 'resolved') {
          mode = read.mode;
          topic = read.topic;
          body = read.body;
        } else {
          mode = 'skip';
          body = '';
        }
      }
      if (triage && (mode === 'skip' || body.trim() === '')) {
        this.set({ lastAIResponse: '', lastTriageMode: undefined, lastTriageTopic: undefined });
        return;
      }
      if (body.trim() === '') return;
      this.storeAnswer(lane, text, body, {
        speaker,
        displayLabel,
        citations,
        skipUserCommit: options.skipUserCommit === true,
        triage: triage ? { mode: mode as TriageMode, topic } : null,
      });
    } catch (reason) {
      console.error('Failed to get AI response:', reason);
      if (this.current(lane, id)) this.set({ error: 'Failed to get AI response' });
    } finally {
      if (this.current(lane, id)) this.set(lane === 'transcript' ? { isAIProcessing: false } : { isChatProcessing: false });
    }
  };

  private responseLength(): string {
    return getResponseSettings().responseLength;
  }

  private setLane(lane: 'chat' | 'transcript', id: number, { text, citations }: { text?: string; citations?: Citation[] }): void {
    if (!this.current(lane, id)) return;
    const patch: Partial<SystemAudioState> = {};
    if (lane === 'transcript') {
      if (text !== undefined) patch.lastAIResponse = text;
      if (citations !== undefined) patch.lastCitations = citations;
    } else {
      if (text !== undefined) patch.chatResponse = text;
      if (citations !== undefined) patch.chatCitations = citations;
    }
    this.set(patch);
  }

  private storeAnswer(
    lane: 'chat' | 'transcript',
    question: string,
    body: string,
    extra: {
      speaker?: string;
      displayLabel?: string;
      citations: Citation[];
      skipUserCommit: boolean;
      triage: { mode: TriageMode; topic?: string } | null;
    },
  ): void {
    const origin: MessageOrigin = lane === 'transcript' ? 'transcript' : 'chat';
    const conversation = this.state.conversation;
    const messages = conversation.messages;
    const newestUser = messages.find((m) => m.role === 'user');
    const newestAssistant = messages.find((m) => m.role === 'assistant');
    const userMatches = newestUser?.content === question && (newestUser.origin ?? 'transcript') === origin;
    if (
      lane === 'transcript' &&
      (userMatches || extra.skipUserCommit) &&
      newestAssistant?.content === body &&
      (newestAssistant.origin ?? 'transcript') === origin
    ) {
      return;
    }
    const t = this.now();
    const added: Message[] = [];
    if (lane === 'transcript' && !extra.skipUserCommit && !userMatches) {
      const user: Message = { id: generateMessageId('user', t), role: 'user', content: question, timestamp: t, origin };
      if (extra.speaker) user.speaker = extra.speaker;
      if (extra.displayLabel) user.displayLabel = extra.displayLabel;
      added.push(user);
    }
    const answer: Message = { id: generateMessageId('assistant', t + 1), role: 'assistant', content: body, timestamp: t + 1, origin };
    if (extra.citations.length > 0) answer.citations = extra.citations;
    if (extra.triage) {
      answer.triageMode = extra.triage.mode;
      if (extra.triage.topic) answer.triageTopic = extra.triage.topic;
    }
    added.unshift(answer);
    this.changeConversation({
      ...conversation,
      messages: [...added, ...messages],
      updatedAt: t,
      title: conversation.title || question,
    });
  }

  answerNow = (): void => {
    if (this.state.isAIProcessing) return;
    const messages = this.state.conversation.messages;
    let text = '';
    let speaker: string | undefined;
    if (this.aggregator.pending) {
      text = this.aggregator.pendingText;
      speaker = this.aggregator.pendingSpeaker;
      this.aggregator.reset();
    }
    if (text.trim() === '') text = this.state.lastTranscription;
    if (text.trim() === '') text = newestBy(messages, (m) => m.role === 'user' && m.origin !== 'chat')?.content ?? '';
    if (text.trim() === '') return;
    speaker = speaker || this.state.lastSpeaker || 'Them';
    void this.processWithAI(text, this.persona(), messages, [], speaker, undefined, { forced: true, skipUserCommit: true });
  };

  handleQuickActionClick = async (text: string, images: readonly string[] = [], displayLabel?: string): Promise<void> => {
    this.set({ error: '' });
    let conversation = this.state.conversation;
    const { lastTranscription, lastSpeaker } = this.state;
    if (lastTranscription && lastSpeaker && !isAlreadyCommitted(lastTranscription, conversation.messages)) {
      const now = this.now();
      const line: Message = {
        id: generateMessageId('user', now),
        role: 'user',
        content: lastTranscription,
        timestamp: now,
        speaker: lastSpeaker,
        origin: 'transcript',
      };
      conversation = {
        ...conversation,
        messages: [line, ...conversation.messages],
        updatedAt: now,
        title: conversation.title || generateConversationTitle(lastTranscription),
      };
      this.changeConversation(conversation);
    }
    await this.processWithAI(text, this.persona(), conversation.messages, images, undefined, displayLabel);
  };

  // --- settings and small operations ---

  updateVadConfiguration = async (config: VadConfig): Promise<void> => {
    this.set({ vadConfig: config });
    saveVadConfig(config);
    try {
      await invoke('update_vad_config', { config });
    } catch (reason) {
      console.error('Failed to update VAD config:', reason);
    }
  };

  setMicEnabled = (on: boolean): void => {
    safeLocalStorage.setItem(MIC_ENABLED_KEY, on ? 'true' : 'false');
    this.set({ micEnabled: on });
  };

  addPendingImage = (base64: string): void => {
    this.set({ pendingImages: [...this.state.pendingImages, base64] });
  };

  removePendingImage = (index: number): void => {
    this.set({ pendingImages: this.state.pendingImages.filter((_, i) => i !== index) });
  };

  setIsPopoverOpen = (open: boolean): void => {
    this.set({ isPopoverOpen: open });
  };

  setPanelDismissed = (dismissed: boolean): void => {
    this.panelDismissed = dismissed;
    safeLocalStorage.setItem(STORAGE_KEYS.PANEL_DISMISSED, dismissed ? 'true' : 'false');
  };

  resizeWindow = (expanded: boolean): void => {
    void this.env.resizeWindow(expanded);
  };

  setError = (error: string): void => {
    this.set({ error });
  };

  setConversation = (conversation: Conversation): void => {
    this.changeConversation(conversation);
  };

  // Until a detection succeeded for the conversation, the scenario follows the persona.
  personaChanged(): void {
    if (this.scenarioDetected) return;
    const fromPersona = inferScenarioFromPersona(this.env.persona());
    const key = fromPersona === 'generic' ? null : fromPersona;
    if (key !== this.state.scenarioKey) this.set({ scenarioKey: key });
  }

  // --- the panel's visibility ---

  private syncPanel(): void {
    const s = this.state;
    if (s.setupRequired || s.error) {
      if (!s.isPopoverOpen) {
        this.state = { ...s, isPopoverOpen: true };
        void this.env.resizeWindow(true);
      }
      this.lastWanted = null;
      return;
    }
    if (this.panelDismissed) return;
    // The panel belongs to listening and to answers: it opens (with the window grown to hold
    // it) when the first of them comes, so listening shows it from its start, and it closes
    // when none is left. It also opens at the first sign of speech of a listening period.
    const wanted = s.capturing || s.isAIProcessing || s.isChatProcessing || s.lastAIResponse !== '' || s.chatResponse !== '';
    if (wanted !== this.lastWanted) {
      this.lastWanted = wanted;
      if (!wanted && s.isPopoverOpen) this.state = { ...this.state, isPopoverOpen: false };
      if (wanted && !s.isPopoverOpen) {
        this.state = { ...this.state, isPopoverOpen: true };
        void this.env.resizeWindow(true);
      }
    }
    const heard = s.conversation.messages.some((m) => m.role === 'user' && m.origin !== 'chat');
    if (s.capturing && !this.autoOpened && (s.isProcessing || s.isAIProcessing || heard)) {
      this.autoOpened = true;
      if (!this.state.isPopoverOpen) this.state = { ...this.state, isPopoverOpen: true };
      void this.env.resizeWindow(true);
    }
  }

  // --- opening a stored conversation ---

  openConversation = async (id: string): Promise<void> => {
    try {
      const stored = await getConversationById(id);
      if (!stored) return;
      await this.flushSave();
      const messages = [...stored.messages].reverse();
      const heard = messages.find((m) => isHeardTranscriptMessage(m, stored.id));
      const answer = messages.find((m) => m.role === 'assistant' && m.origin !== 'chat');
      this.version++;
      // What was just read is what is stored: nothing to save until it changes.
      this.savedVersion = this.version;
      this.scenarioDetected = false;
      this.scenarioLength = -1;
      this.titleDone = stored.title.trim() !== '';
      this.lastMessageCount = messages.length;
      this.setPanelDismissed(false);
      this.set({
        conversation: { ...stored, messages },
        lastTranscription: heard?.content ?? '',
        lastSpeaker: heard?.speaker ?? '',
        lastAIResponse: answer?.content ?? '',
        lastTriageMode: answer?.triageMode,
        lastTriageTopic: answer?.triageTopic,
        scenarioKey: null,
        isPopoverOpen: true,
      });
      this.personaChanged();
      void this.env.resizeWindow(true);
    } catch (reason) {
      console.error('Failed to open conversation:', reason);
    }
  };

  // --- saving ---

  private saveable(c: Conversation): boolean {
    return c.id !== '' && c.updatedAt !== 0 && c.messages.length > 0;
  }

  private scheduleSave(): void {
    if (this.saveTimer) clearTimeout(this.saveTimer);
    this.saveTimer = null;
    if (!this.saveable(this.state.conversation)) return;
    this.saveTimer = setTimeout(() => {
      this.saveTimer = null;
      void this.runSave();
    }, CONVERSATION_SAVE_DEBOUNCE_MS);
  }

  // One save at a time. A change that lands while a save runs is written by another save right
  // after it, so the last change (often the final answer) is never left unsaved.
  private runSave(): Promise<void> {
    if (this.saving) return this.saving;
    const run = async () => {
      while (this.version > this.savedVersion && this.saveable(this.state.conversation)) {
        const version = this.version;
        const snapshot = this.state.conversation;
        try {
          await saveConversation({ ...snapshot, messages: [...snapshot.messages].reverse() });
          this.savedVersion = Math.max(this.savedVersion, version);
        } catch (reason) {
          console.error('Failed to save system audio conversation:', reason);
          return;
        }
      }
    };
    this.saving = run().finally(() => {
      this.saving = null;
    });
    return this.saving;
  }

  // Writes what is unsaved now (stop, page hidden or gone, another conversation opened).
  flushSave = async (): Promise<void> => {
    if (this.saveTimer) {
      clearTimeout(this.saveTimer);
      this.saveTimer = null;
    }
    if (this.saving) await this.saving;
    await this.runSave();
  };

  // --- background jobs ---

  private messagesChanged(): void {
    const count = this.state.conversation.messages.length;
    if (count === this.lastMessageCount) return;
    this.lastMessageCount = count;
    if (!this.state.capturing) return;
    const total = userContentLength(this.state.conversation.messages);
    const textDelay = this.env.textJobsDelayMs ?? 3000;
    const signalsDelay = this.env.signalsJobDelayMs ?? 4000;
    if (!(this.state.liveInsights.length > 0 && this.insightsLength >= 0 && total - this.insightsLength < INSIGHTS_GROWTH)) {
      if (this.jobsTimer) clearTimeout(this.jobsTimer);
      this.jobsTimer = setTimeout(() => {
        this.jobsTimer = null;
        void this.runInsights();
        void this.runScenario();
        void this.runTitle();
      }, textDelay);
    }
    if (!(this.signalsLength >= 0 && total - this.signalsLength < SIGNALS_GROWTH)) {
      if (this.signalsTimer) clearTimeout(this.signalsTimer);
      this.signalsTimer = setTimeout(() => {
        this.signalsTimer = null;
        void this.runSignals();
      }, signalsDelay);
    }
  }

  // The heard transcript the jobs read: oldest first, plus the line last shown when it is not
  // stored yet, cut to its end.
  jobTranscript(n: number): string {
    const messages = this.state.conversation.messages;
    const lines = [...messages]
      .reverse()
      .filter((m) => m.role === 'user' && m.origin !== 'chat')
      .map((m) => m.content);
    let text = lines.join('\n');
    const shown = this.state.lastTranscription;
    if (shown && !isAlreadyCommitted(shown, messages)) text += `\n${shown}`;
    text = text.trim();
    return text.length > n ? text.slice(text.length - n) : text;
  }

  private async runInsights(): Promise<void> {
    if (this.jobRunning.insights) return;
    const transcript = this.jobTranscript(4000);
    if (transcript.length < 40) return;
    this.jobRunning.insights = true;
    const conversationId = this.state.conversation.id;
    const measured = userContentLength(this.state.conversation.messages);
    this.set({ insightsLoading: true });
    try {
      let reply = '';
      for await (const piece of fetchAIResponse({
        systemPrompt: LIVE_INSIGHTS_PROMPT,
        userMessage: `Conversation transcript so far:\n${transcript}`,
        disableMemory: true,
      })) {
        reply += piece;
      }
      const suggestions = parseSuggestions(reply);
      if (suggestions.length > 0 && this.state.conversation.id === conversationId) {
        this.insightsLength = measured;
        this.set({ liveInsights: suggestions });
      }
    } catch (reason) {
      console.warn('Live insights failed:', reason);
    } finally {
      this.jobRunning.insights = false;
      this.set({ insightsLoading: false });
    }
  }

  private async runScenario(): Promise<void> {
    if (this.jobRunning.scenario) return;
    const transcript = this.jobTranscript(3000);
    if (transcript.length < 60) return;
    const measured = userContentLength(this.state.conversation.messages);
    if (this.state.scenarioKey !== null && this.scenarioLength >= 0 && measured - this.scenarioLength < SCENARIO_GROWTH) return;
    this.jobRunning.scenario = true;
    const conversationId = this.state.conversation.id;
    try {
      const key = await detectScenario({ transcript });
      if (key !== null && this.state.conversation.id === conversationId) {
        this.scenarioDetected = true;
        this.scenarioLength = measured;
        this.set({ scenarioKey: key });
      }
    } finally {
      this.jobRunning.scenario = false;
    }
  }

  private async runTitle(): Promise<void> {
    if (this.jobRunning.title || this.titleDone) return;
    const transcript = this.jobTranscript(3000);
    if (transcript.length < 80) return;
    this.jobRunning.title = true;
    const conversationId = this.state.conversation.id;
    try {
      const label = await generateConversationLabel({ transcript });
      const conversation = this.state.conversation;
      if (label !== null && conversation.id === conversationId && !this.titleDone) {
        this.titleDone = true;
        this.changeConversation({ ...conversation, title: label, updatedAt: conversation.updatedAt || this.now() });
      }
    } finally {
      this.jobRunning.title = false;
    }
  }

  private async runSignals(): Promise<void> {
    if (this.jobRunning.signals) return;
    const transcript = this.jobTranscript(6000);
    if (transcript.length < 120) return;
    this.jobRunning.signals = true;
    const measured = userContentLength(this.state.conversation.messages);
    try {
      const reply = await backendReadIntelligence(transcript);
      const signals = normalizeIntelligence(reply);
      if (Object.keys(signals).length > 0) {
        this.signalsLength = measured;
        this.set({ sttIntelligence: signals });
      }
    } catch {
      // Live signals are a nicety; the next trigger tries again.
    } finally {
      this.jobRunning.signals = false;
    }
  }
}

