// The answer lanes: the transcript lane answers heard turns (triaged) and "Answer now"; the chat
// lane answers typed questions and quick actions. Each lane counts its requests, and only the
// newest request of a lane updates the screen: an older stream runs to its end unseen and stores
// nothing. A new conversation silences both lanes.
import { getResponseSettings, type Citation, type Conversation, type Message } from '../../data';
import { fetchAIResponse, readTriage, stripTriageTags, userFacingMessage, type AIRequestOptions, type ContextRetriever } from '../../ai';
import { buildLaneRequest, finalAnswer, type Lane } from './laneRequest';
import { LiveUpdates } from './liveUpdates';
import { isAlreadyCommitted, latestHeardByTime, withAnswer, withChatQuestion, withHeardLine } from './messages';
import type { StatePatch, SystemAudioState } from './store';
import { TIMING_MARKS, mark } from './timing';

export interface ProcessOptions {
  forced?: boolean;
  skipUserCommit?: boolean;
  turnParts?: number;
}

// What the lanes reach of the engine.
export interface LanesHost {
  state(): SystemAudioState;
  set(patch: StatePatch): void;
  changeConversation(next: Conversation, patch?: StatePatch): void;
  now(): number;
  // The persona prompt answers are given under (the default one when none is chosen).
  personaPrompt(): string;
  // The turn held for more speech, taken out of the turn aggregator; null when none.
  takePendingTurn(): { text: string; speaker?: string } | null;
}

export interface LanesOptions {
  stream?: (options: AIRequestOptions) => AsyncIterable<string>;
  // The retrieval every answer asks for: the document memory's unless given.
  retrieve?: ContextRetriever;
  responseLength?: () => string;
}

// The document memory's retrieval. Its modules load with the first answer that asks for it, so
// the overlay's first load holds none of the memory.
const retrieveFromMemory: ContextRetriever = async (query, options) => (await import('./memory')).retrieveContext(query, options);

// A question of the chat lane as it was asked, to be asked again.
interface ChatAsk {
  text: string;
  images: readonly string[];
  displayLabel?: string;
  // The question's message in the conversation (stored when it was first asked).
  questionId: string;
}

export class AnswerLanes {
  private readonly counters: Record<Lane, number> = { chat: 0, transcript: 0 };
  // The chat lane's last question when it got no answer ("Retry" asks it again).
  private failedChat: ChatAsk | null = null;
  private readonly stream: NonNullable<LanesOptions['stream']>;
  private readonly retrieve: ContextRetriever;
  private readonly responseLength: () => string;

  constructor(
    private readonly host: LanesHost,
    { stream = fetchAIResponse, retrieve = retrieveFromMemory, responseLength = () => getResponseSettings().responseLength }: LanesOptions = {},
  ) {
    this.stream = stream;
    this.retrieve = retrieve;
    this.responseLength = responseLength;
  }

  // Requests in flight on either lane no longer reach the screen.
  silence(): void {
    this.counters.chat++;
    this.counters.transcript++;
    this.failedChat = null;
  }

  // Answers one turn or question: with a speaker on the transcript lane, without on the chat lane.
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
    const lane: Lane = speaker !== undefined ? 'transcript' : 'chat';
    const triage = lane === 'transcript' && !options.forced;
    const id = ++this.counters[lane];
    const conversationId = this.host.state().conversation.id;
    const questionId = this.begin(lane, text, speaker, displayLabel, triage, options.skipUserCommit === true);
    const ask: ChatAsk | null = lane === 'chat' ? { text, images, displayLabel, questionId } : null;
    // The lane fails: on the chat lane the question can be asked again, and the failure is
    // shown with it; on the transcript lane it is the panel's error.
    const fail = (message: string) => {
      if (!this.current(lane, id)) return;
      if (ask) {
        this.failedChat = ask;
        this.host.set({ chatError: message });
      } else {
        this.host.set({ error: message });
      }
    };

    const request = buildLaneRequest({
      lane,
      text,
      speaker,
      personaPrompt,
      messages,
      conversationId,
      scenarioKey: this.host.state().scenarioKey,
      triage,
      forced: options.forced === true,
      turnParts: options.turnParts,
      responseLength: this.responseLength,
    });
    let citations: Citation[] = request.citations;
    this.setLane(lane, id, { citations });

    if (lane === 'transcript') mark(TIMING_MARKS.answerRequest);
    try {
      const stream = this.stream({
        ...request.options,
        imagesBase64: images,
        retrieve: this.retrieve,
        onCitations: (retrieved) => {
          citations = [...citations, ...retrieved];
          this.setLane(lane, id, { citations });
        },
      });
      const { full, failed } = await this.follow(stream, lane, id, triage, fail);
      // A stream cut off part-way is no answer: it stays out of the conversation, and the
      // error says what happened.
      if (!this.current(lane, id) || failed) return;
      const answer = finalAnswer(full, triage);
      if (answer === 'skip') {
        this.host.set({ lastAIResponse: '', lastTriageMode: undefined, lastTriageTopic: undefined });
        return;
      }
      if (answer === null) return;
      const next = withAnswer(
        this.host.state().conversation,
        { lane, question: text, body: answer.body, speaker, displayLabel, citations, skipUserCommit: options.skipUserCommit === true, triage: answer.triage },
        this.host.now(),
      );
      if (next) this.host.changeConversation(next);
    } catch (reason) {
      console.error('Failed to get AI response:', reason);
      fail('Failed to get AI response');
    } finally {
      if (this.current(lane, id)) this.host.set(lane === 'transcript' ? { isAIProcessing: false } : { isChatProcessing: false });
    }
  };

  // "Answer now": the held turn, else the line shown, else the newest heard line, answered at
  // once without triage.
  answerNow = (): void => {
    if (this.host.state().isAIProcessing) return;
    const messages = this.host.state().conversation.messages;
    const pending = this.host.takePendingTurn();
    let text = pending?.text ?? '';
    const s = this.host.state();
    if (text.trim() === '') text = s.lastTranscription;
    if (text.trim() === '') text = latestHeardByTime(messages)?.content ?? '';
    if (text.trim() === '') return;
    const speaker = pending?.speaker || s.lastSpeaker || 'Them';
    void this.processWithAI(text, this.host.personaPrompt(), messages, [], speaker, undefined, { forced: true, skipUserCommit: true });
  };

  // The chat lane's last question, which got no answer, asked again; its question is in the
  // conversation already and stays there once.
  retryChat = (): void => {
    const ask = this.failedChat;
    if (!ask || this.host.state().isChatProcessing) return;
    const messages = this.host.state().conversation.messages.filter((m) => m.id !== ask.questionId);
    void this.processWithAI(ask.text, this.host.personaPrompt(), messages, ask.images, undefined, ask.displayLabel, { skipUserCommit: true });
  };

  // A quick action or a typed question, on the chat lane. A line shown but not stored yet is
  // stored first, so the question follows it.
  handleQuickActionClick = async (text: string, images: readonly string[] = [], displayLabel?: string): Promise<void> => {
    this.host.set({ error: '' });
    let conversation = this.host.state().conversation;
    const { lastTranscription, lastSpeaker } = this.host.state();
    if (lastTranscription && lastSpeaker && !isAlreadyCommitted(lastTranscription, conversation.messages)) {
      conversation = withHeardLine(conversation, lastTranscription, lastSpeaker, this.host.now());
      this.host.changeConversation(conversation);
    }
    await this.processWithAI(text, this.host.personaPrompt(), conversation.messages, images, undefined, displayLabel);
  };

  private current(lane: Lane, id: number): boolean {
    return this.counters[lane] === id;
  }

  // The lane shows a new request: busy, its answer emptied; the chat lane's question is stored
  // (unless it is there already) and its id given back.
  private begin(lane: Lane, text: string, speaker: string | undefined, displayLabel: string | undefined, triage: boolean, questionStored: boolean): string {
    if (lane === 'transcript') {
      this.host.set({
        isAIProcessing: true,
        lastAIResponse: '',
        lastCitations: [],
        error: '',
        lastTriageMode: triage ? undefined : 'answer',
        lastTriageTopic: undefined,
        lastTranscription: text,
        lastSpeaker: speaker ?? '',
      });
      return '';
    }
    this.failedChat = null;
    const shown = { isChatProcessing: true, chatResponse: '', chatCitations: [], chatError: '', error: '', chatQuestion: text };
    if (questionStored) {
      this.host.set(shown);
      const stored = this.host.state().conversation.messages.find((m) => m.role === 'user' && m.origin === 'chat' && m.content === text);
      return stored?.id ?? '';
    }
    const next = withChatQuestion(this.host.state().conversation, text, displayLabel, this.host.now());
    this.host.changeConversation(next, shown);
    return next.messages[0]?.id ?? '';
  }

  // Shows the stream as it comes (under triage, only once its tag is read and is not a skip).
  private async follow(
    stream: AsyncIterable<string>,
    lane: Lane,
    id: number,
    triage: boolean,
    fail: (message: string) => void,
  ): Promise<{ full: string; failed: boolean }> {
    let full = '';
    const screen = new LiveUpdates();
    try {
      for await (const piece of stream) {
        if (lane === 'transcript' && full === '') mark(TIMING_MARKS.firstPiece);
        full += piece;
        if (!this.current(lane, id)) {
          screen.cancel();
          continue;
        }
        // The text shown is made only for the updates that reach the screen (a newer piece
        // replaces one kept back): making it reads the whole answer, once per piece otherwise.
        if (!triage) {
          const answer = full;
          screen.show(() => this.setLane(lane, id, { text: stripTriageTags(answer, { partial: true }) }));
          continue;
        }
        const read = readTriage(full);
        if (read.status === 'resolved' && read.mode !== 'skip') {
          const { mode, topic, body } = read;
          screen.show(() => {
            if (this.current(lane, id)) this.host.set({ lastTriageMode: mode, lastTriageTopic: topic, lastAIResponse: stripTriageTags(body, { partial: true }) });
          });
        }
      }
      screen.flush();
      return { full, failed: false };
    } catch (reason) {
      screen.cancel();
      fail(userFacingMessage(reason) || 'Failed to get AI response');
      return { full, failed: true };
    }
  }

  private setLane(lane: Lane, id: number, { text, citations }: { text?: string; citations?: Citation[] }): void {
    if (!this.current(lane, id)) return;
    const patch: StatePatch = {};
    if (lane === 'transcript') {
      if (text !== undefined) patch.lastAIResponse = text;
      if (citations !== undefined) patch.lastCitations = citations;
    } else {
      if (text !== undefined) patch.chatResponse = text;
      if (citations !== undefined) patch.chatCitations = citations;
    }
    this.host.set(patch);
  }
}
