// The engine's state as the bar and the panel read it, and the one place that changes it: every
// change makes a new state object, is settled (the panel's visibility follows from the rest) and
// then told to the subscribers.
import type { TranscriptEntity } from '../../backend';
import type { VadConfig } from '../../bridge';
import { STORAGE_KEYS, safeLocalStorage, setSyncedItem, type Citation, type Conversation } from '../../data';
import { DEFAULT_QUICK_ACTIONS, type ScenarioKey, type TriageMode } from '../../ai';
import type { Suggestion } from './suggestions';
import type { UntranscribedSpeech } from './untranscribed';
import { loadVadConfig } from './vadConfig';

export const MIC_ENABLED_KEY = 'mic_enabled';
export const VISUALIZE_ACTION = 'Visualize as diagram';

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
  // Why the chat lane's last question got no answer; it is shown where the question was asked.
  chatError: string;
  error: string;
  // Speech heard in this conversation that could not be transcribed, oldest first.
  untranscribed: UntranscribedSpeech[];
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

export type StatePatch = Partial<SystemAudioState>;

export function emptyConversation(id = ''): Conversation {
  return { id, title: '', messages: [], createdAt: 0, updatedAt: 0 };
}

// The user's quick actions; a stored list that lacks the diagram action gets it (and is stored
// again, so every device shows it).
export function readQuickActions(): string[] {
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

export function initialState(): SystemAudioState {
  return {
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
    chatError: '',
    error: '',
    untranscribed: [],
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
}

type Listener = () => void;

export class EngineStore {
  private state: SystemAudioState;
  private readonly listeners = new Set<Listener>();

  constructor(
    initial: SystemAudioState,
    private readonly settle: (next: SystemAudioState) => SystemAudioState = (next) => next,
  ) {
    this.state = initial;
  }

  get = (): SystemAudioState => this.state;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  set(patch: StatePatch): void {
    this.state = this.settle({ ...this.state, ...patch });
    for (const listener of [...this.listeners]) listener();
  }
}
