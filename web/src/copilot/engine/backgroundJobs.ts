// The four background jobs of a live conversation, on the scheduler's table: follow-up
// suggestions, the live scenario and the conversation's title 3 s after the messages change, the
// live signals 4 s after. Each runs again only once the transcript grew enough since its last
// result; what a job finds for a conversation that is no longer open is dropped.
import { backendReadIntelligence } from '../../backend';
import type { Conversation } from '../../data';
import { fetchAIResponse, type ScenarioKey } from '../../ai';
import { heardTranscript, userContentLength } from './messages';
import { detectScenario, generateConversationLabel, inferScenarioFromPersona } from './scenario';
import { JobScheduler, type Job, type Trigger } from './scheduler';
import type { StatePatch, SttIntelligence, SystemAudioState } from './store';
import { LIVE_INSIGHTS_PROMPT, parseSuggestions, type Suggestion } from './suggestions';
import type { Timers } from './timers';

const INSIGHTS_GROWTH = 200;
const SIGNALS_GROWTH = 400;
const SCENARIO_GROWTH = 400;
export const TEXT_JOBS_DELAY_MS = 3000;
export const SIGNALS_JOB_DELAY_MS = 4000;

type JobName = 'insights' | 'scenario' | 'title' | 'signals';

// The requests the jobs make.
export interface JobServices {
  suggestions(transcript: string): Promise<Suggestion[]>;
  scenario(transcript: string): Promise<ScenarioKey | null>;
  title(transcript: string): Promise<string | null>;
  signals(transcript: string): Promise<Record<string, unknown>>;
}

export const HOSTED_JOB_SERVICES: JobServices = {
  async suggestions(transcript) {
    let reply = '';
    for await (const piece of fetchAIResponse({
      systemPrompt: LIVE_INSIGHTS_PROMPT,
      userMessage: `Conversation transcript so far:\n${transcript}`,
    })) {
      reply += piece;
    }
    return parseSuggestions(reply);
  },
  scenario: (transcript) => detectScenario({ transcript }),
  title: (transcript) => generateConversationLabel({ transcript }),
  signals: (transcript) => backendReadIntelligence(transcript),
};

export function normalizeIntelligence(reply: Record<string, unknown>): SttIntelligence {
  const texts = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string' && x.trim() !== '') : undefined);
  const out: SttIntelligence = {};
  const topics = texts(reply.topics);
  const intents = texts(reply.intents);
  if (topics?.length) out.topics = topics;
  if (intents?.length) out.intents = intents;
  if (typeof reply.sentiment === 'string' && reply.sentiment.trim() !== '') out.sentiment = reply.sentiment;
  return out;
}

// What the jobs reach of the engine.
export interface JobsHost {
  state(): SystemAudioState;
  set(patch: StatePatch): void;
  changeConversation(next: Conversation): void;
  now(): number;
  // The selected persona's text, as chosen (empty: none).
  persona(): string;
}

export interface JobsOptions {
  services?: JobServices;
  timers?: Timers;
  textJobsDelayMs?: number;
  signalsJobDelayMs?: number;
}

export class BackgroundJobs {
  // The transcript's measure at the last result of each job (-1: none yet).
  private insightsLength = -1;
  private signalsLength = -1;
  private scenarioLength = -1;
  private scenarioDetected = false;
  private titleDone = false;
  private lastMessageCount = 0;
  private readonly scheduler: JobScheduler<JobName>;
  private readonly services: JobServices;

  constructor(
    private readonly host: JobsHost,
    { services = HOSTED_JOB_SERVICES, timers, textJobsDelayMs = TEXT_JOBS_DELAY_MS, signalsJobDelayMs = SIGNALS_JOB_DELAY_MS }: JobsOptions = {},
  ) {
    this.services = services;
    const triggers: Trigger<JobName>[] = [
      {
        jobs: ['insights', 'scenario', 'title'],
        delayMs: textJobsDelayMs,
        wanted: (total) => !(host.state().liveInsights.length > 0 && this.insightsLength >= 0 && total - this.insightsLength < INSIGHTS_GROWTH),
      },
      {
        jobs: ['signals'],
        delayMs: signalsJobDelayMs,
        wanted: (total) => !(this.signalsLength >= 0 && total - this.signalsLength < SIGNALS_GROWTH),
      },
    ];
    const jobs: Job<JobName>[] = [
      { name: 'insights', chars: 4000, minChars: 40, run: (t, m) => this.insights(t, m) },
      {
        name: 'scenario',
        chars: 3000,
        minChars: 60,
        ready: (m) => !(host.state().scenarioKey !== null && this.scenarioLength >= 0 && m - this.scenarioLength < SCENARIO_GROWTH),
        run: (t, m) => this.scenario(t, m),
      },
      { name: 'title', chars: 3000, minChars: 80, ready: () => !this.titleDone, run: (t) => this.title(t) },
      { name: 'signals', chars: 6000, minChars: 120, run: (t, m) => this.signals(t, m) },
    ];
    const source = {
      transcript: (n: number) => heardTranscript(host.state().conversation.messages, host.state().lastTranscription, n),
      measure: () => userContentLength(host.state().conversation.messages),
    };
    this.scheduler = new JobScheduler(triggers, jobs, source, timers);
  }

  // Any change of the conversation: a change in the number of its messages while listening
  // schedules the jobs.
  messagesChanged(): void {
    const s = this.host.state();
    const count = s.conversation.messages.length;
    if (count === this.lastMessageCount) return;
    this.lastMessageCount = count;
    if (!s.capturing) return;
    this.scheduler.changed();
  }

  // Another conversation is open (a new one, or one read back): its scenario is not detected
  // yet, and a title it has already stays.
  conversationReplaced(conversation: Conversation): void {
    this.scenarioDetected = false;
    this.scenarioLength = -1;
    this.titleDone = conversation.title.trim() !== '';
    this.lastMessageCount = conversation.messages.length;
  }

  // The suggestions and signals shown were cleared: the next change asks for new ones.
  forgetResults(): void {
    this.insightsLength = -1;
    this.signalsLength = -1;
  }

  cancel(): void {
    this.scheduler.cancel();
  }

  // Until a detection succeeded for the conversation, the scenario follows the persona.
  personaChanged(): void {
    if (this.scenarioDetected) return;
    const fromPersona = inferScenarioFromPersona(this.host.persona());
    const key = fromPersona === 'generic' ? null : fromPersona;
    if (key !== this.host.state().scenarioKey) this.host.set({ scenarioKey: key });
  }

  private async insights(transcript: string, measured: number): Promise<void> {
    const conversationId = this.host.state().conversation.id;
    this.host.set({ insightsLoading: true });
    try {
      const suggestions = await this.services.suggestions(transcript);
      if (suggestions.length > 0 && this.host.state().conversation.id === conversationId) {
        this.insightsLength = measured;
        this.host.set({ liveInsights: suggestions });
      }
    } catch (reason) {
      console.warn('Live insights failed:', reason);
    } finally {
      this.host.set({ insightsLoading: false });
    }
  }

  private async scenario(transcript: string, measured: number): Promise<void> {
    const conversationId = this.host.state().conversation.id;
    const key = await this.services.scenario(transcript);
    if (key !== null && this.host.state().conversation.id === conversationId) {
      this.scenarioDetected = true;
      this.scenarioLength = measured;
      this.host.set({ scenarioKey: key });
    }
  }

  private async title(transcript: string): Promise<void> {
    const conversationId = this.host.state().conversation.id;
    const label = await this.services.title(transcript);
    const conversation = this.host.state().conversation;
    if (label !== null && conversation.id === conversationId && !this.titleDone) {
      this.titleDone = true;
      this.host.changeConversation({ ...conversation, title: label, updatedAt: conversation.updatedAt || this.host.now() });
    }
  }

  private async signals(transcript: string, measured: number): Promise<void> {
    try {
      const signals = normalizeIntelligence(await this.services.signals(transcript));
      if (Object.keys(signals).length > 0) {
        this.signalsLength = measured;
        this.host.set({ sttIntelligence: signals });
      }
    } catch {
      // Live signals are a nicety; the next trigger tries again.
    }
  }
}
