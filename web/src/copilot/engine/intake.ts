// Transcript intake: the speech segments the back end cuts from the system audio and from the
// microphone, through transcription and the filters into the open conversation. System-audio
// lines also go to the turn aggregator, whose turns (those the prefilter lets through) are handed
// on to be answered; the user's own lines are answered one by one.
import type { RichTranscript } from '../../backend';
import { errorText, invoke, isAbortError, listen, type Unlisten } from '../../bridge';
import type { Conversation, Message } from '../../data';
import { MIC_LEVEL_EVENT } from '../../app';
import { fetchSTT, fetchSTTRich, userFacingMessage } from '../../ai';
import { TurnAggregator, type LiveTurn, type TurnAggregatorOptions } from '../turns/aggregator';
import { isRealTranscription, isSpeakerBleed, prefilterTurn } from '../turns/filters';
import { latestHeardByTime, mergeEntities, newestHeardUser, withHeardLine } from './messages';
import type { StatePatch, SystemAudioState } from './store';
import { TIMING_MARKS, mark } from './timing';
import { withUntranscribed, type SpeechSource } from './untranscribed';

const PREVIOUS_TURNS = 4;
const BANDS = 24;
const SILENT = new Array<number>(BANDS).fill(0);

export interface AnswerRequest {
  skipUserCommit: true;
  turnParts?: number;
}

// What the intake reaches of the engine.
export interface IntakeHost {
  state(): SystemAudioState;
  set(patch: StatePatch): void;
  changeConversation(next: Conversation): void;
  now(): number;
  // Answers a heard turn or line on the transcript lane; `messages` are those it follows.
  answer(text: string, messages: readonly Message[], images: readonly string[], speaker: string, options: AnswerRequest): Promise<void>;
}

export interface IntakeOptions {
  transcribeRich?: (request: { audio: Blob; signal?: AbortSignal }) => Promise<RichTranscript>;
  transcribe?: (request: { audio: Blob }) => Promise<string>;
  turnOptions?: TurnAggregatorOptions;
}

export function base64ToWav(base64: string): Blob {
  const binary = atob(base64.includes(',') ? base64.slice(base64.indexOf(',') + 1) : base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type: 'audio/wav' });
}

export class TranscriptIntake {
  private readonly aggregator: TurnAggregator;
  private readonly transcribeRich: NonNullable<IntakeOptions['transcribeRich']>;
  private readonly transcribe: NonNullable<IntakeOptions['transcribe']>;
  // The texts of the last turns that passed the prefilter (a repeat of one is dropped).
  private previousTurns: string[] = [];
  // One per listening period: stopping aborts the transcriptions still on their way.
  private session: AbortController | null = null;
  private inFlight = 0;
  // The last segment of the listening period to be taken in; the next one waits for it.
  private inOrder: Promise<void> = Promise.resolve();
  private unlisteners: Unlisten[] = [];
  private attached = false;

  constructor(
    private readonly host: IntakeHost,
    { transcribeRich = fetchSTTRich, transcribe = fetchSTT, turnOptions }: IntakeOptions = {},
  ) {
    this.transcribeRich = transcribeRich;
    this.transcribe = transcribe;
    this.aggregator = new TurnAggregator((turn) => this.onTurn(turn), turnOptions);
  }

  // Starts listening to the system-audio segments.
  attach(): void {
    if (this.attached) return;
    this.attached = true;
    const subscribe = <E extends 'speech-detected' | 'speech-discarded' | 'audio-encoding-error'>(event: E, handler: Parameters<typeof listen<E>>[1]) => {
      listen(event, handler).then(
        (un) => (this.attached ? this.unlisteners.push(un) : un()),
        (error: unknown) => {
          console.error('Failed to setup speech listener:', error);
          this.host.set({ error: 'Failed to setup speech listener' });
        },
      );
    };
    subscribe('speech-detected', (e) => void this.systemSegment(e.payload));
    subscribe('speech-discarded', (e) => console.log('Speech discarded:', e.payload));
    subscribe('audio-encoding-error', (e) => {
      this.host.set({ error: `Failed to process audio: ${String(e.payload)}`, isProcessing: false, isAIProcessing: false });
    });
  }

  // Stops listening; the held turn and the transcriptions on their way are dropped.
  detach(): void {
    if (!this.attached) return;
    this.attached = false;
    for (const un of this.unlisteners.splice(0)) un();
    this.aggregator.reset();
    this.aggregator.hold(false);
    this.inFlight = 0;
    this.session?.abort();
    this.session = null;
    this.inOrder = Promise.resolve();
  }

  // A listening period begins: what an earlier one still transcribes no longer lands.
  beginSession(): void {
    this.session?.abort();
    this.session = new AbortController();
    this.inOrder = Promise.resolve();
  }

  // Listening stops: transcriptions on their way, the held turn and the turns heard are dropped.
  endSession(): void {
    this.session?.abort();
    this.session = null;
    this.inOrder = Promise.resolve();
    this.aggregator.reset();
    this.aggregator.hold(false);
    this.previousTurns = [];
    this.inFlight = 0;
  }

  // The conversation starts over while listening goes on.
  forgetTurns(): void {
    this.aggregator.reset();
    this.previousTurns = [];
  }

  // The turn the aggregator holds, taken out of it (to be answered at once); null when none.
  takePendingTurn(): { text: string; speaker?: string } | null {
    if (!this.aggregator.pending) return null;
    const turn = { text: this.aggregator.pendingText, speaker: this.aggregator.pendingSpeaker };
    this.aggregator.reset();
    return turn;
  }

  // One heard line into the conversation; the same line twice in a row is stored once.
  commitHeardLine = (text: string, speaker: string): void => {
    const content = text.trim();
    if (content === '') return;
    const conversation = this.host.state().conversation;
    if (newestHeardUser(conversation.messages)?.content === content) return;
    this.host.changeConversation(withHeardLine(conversation, content, speaker, this.host.now()));
  };

  private async systemSegment(base64: string): Promise<void> {
    if (!this.host.state().capturing) return;
    mark(TIMING_MARKS.segment);
    const session = this.session;
    this.inFlight++;
    // Speech that was heard is on its way to the turn: the turn it may continue stays open
    // until its transcription is in.
    this.aggregator.hold(true);
    this.host.set({ isProcessing: true });
    // Each segment is transcribed at once, beside any still on their way; what comes back is
    // taken in the order the speech was heard, so a slow transcription delays no other request
    // and a quick one does not jump ahead of the words said before it.
    let transcribed: Promise<RichTranscript> | null = null;
    try {
      transcribed = this.transcribeRich({ audio: base64ToWav(base64), signal: session?.signal });
      // Taken in below, perhaps after the segments before it: not an unhandled failure meanwhile.
      transcribed.catch(() => {});
    } catch (reason) {
      console.error('Failed to process speech:', reason);
    }
    const before = this.inOrder;
    const taken = before.then(() => this.takeIn(session, transcribed));
    this.inOrder = taken;
    await taken;
  }

  // A segment's transcription, taken into the conversation and the turn; never fails.
  private async takeIn(session: AbortController | null, transcribed: Promise<RichTranscript> | null): Promise<void> {
    try {
      if (!transcribed) {
        this.host.set({ error: 'Failed to process speech' });
        return;
      }
      let result;
      try {
        result = await transcribed;
      } catch (reason) {
        if (session?.signal.aborted || isAbortError(reason)) return;
        const message = userFacingMessage(reason) || 'Failed to transcribe audio';
        this.host.set({ error: message, isPopoverOpen: true });
        this.lost('system', message);
        return;
      }
      if (session !== this.session) return;
      if (result.entities?.length) this.host.set({ sttEntities: mergeEntities(this.host.state().sttEntities, result.entities) });
      const text = result.transcript;
      if (isRealTranscription(text)) {
        const speaker = result.speaker || 'Them';
        this.host.set({ lastTranscription: text, lastSpeaker: speaker, error: '' });
        this.commitHeardLine(text, speaker);
        mark(TIMING_MARKS.heard);
        this.aggregator.add({ text, speaker: result.speaker, at: this.host.now() });
      } else {
        console.log('Skipped non-speech STT result:', text);
      }
    } catch (reason) {
      console.error('Failed to process speech:', reason);
      this.host.set({ error: 'Failed to process speech' });
    } finally {
      if (session === this.session) {
        this.inFlight = Math.max(0, this.inFlight - 1);
        this.aggregator.hold(this.inFlight > 0);
        this.host.set({ isProcessing: this.inFlight > 0 });
      }
    }
  }

  // Heard speech that could not be transcribed: the transcript says so, and why.
  private lost(source: SpeechSource, reason: string): void {
    const s = this.host.state();
    const lastHeardAt = latestHeardByTime(s.conversation.messages)?.timestamp ?? 0;
    this.host.set({ untranscribed: withUntranscribed(s.untranscribed, { at: this.host.now(), source, reason }, lastHeardAt) });
  }

  private onTurn(turn: LiveTurn): void {
    const verdict = prefilterTurn(turn.text, { previousTurns: this.previousTurns });
    if (!verdict.pass) {
      console.log(`Copilot skipped turn (${verdict.reason}):`, turn.text);
      return;
    }
    this.previousTurns = [...this.previousTurns, turn.text].slice(-PREVIOUS_TURNS);
    const s = this.host.state();
    const images = s.pendingImages;
    void this.host.answer(turn.text, s.conversation.messages, images, turn.speaker ?? 'Them', { skipUserCommit: true, turnParts: turn.parts });
    if (images.length > 0) this.host.set({ pendingImages: [] });
  }

  // A microphone segment (the user's own voice): dropped while paused and when it is the
  // speakers heard again; otherwise stored and answered at once, without the aggregator.
  micSegment = async (base64: string): Promise<void> => {
    if (this.host.state().isPaused) return;
    try {
      let text: string;
      try {
        text = await this.transcribe({ audio: base64ToWav(base64) });
      } catch (reason) {
        const message = userFacingMessage(reason) || 'Microphone transcription failed.';
        this.host.set({ error: message });
        if (this.host.state().capturing) this.lost('mic', message);
        return;
      }
      const s = this.host.state();
      if (s.isPaused || !s.capturing) return;
      if (!isRealTranscription(text)) return;
      const before = s.conversation.messages;
      if (isSpeakerBleed(text, before, this.host.now())) {
        console.log('[mic] dropped speaker bleed:', text.slice(0, 60));
        return;
      }
      this.commitHeardLine(text, 'You');
      await this.host.answer(text, before, [], 'You', { skipUserCommit: true });
    } catch (reason) {
      this.host.set({ error: userFacingMessage(reason) || 'Microphone transcription failed.' });
    }
  };
}

// --- the microphone ---

// What a microphone listener hands on: its segments, and its trouble.
export interface MicSink {
  segment(base64: string): void;
  paused(): boolean;
  failed(error: string): void;
}

export function micDeviceArgs(id: string): { deviceId?: string } {
  return id === '' || id === 'default' ? {} : { deviceId: id };
}

// Page-wide: only the newest listener starts or stops the back end's microphone capture.
let micOwner = 0;

// Starts the back end's microphone on the input device `inputId` and listens to its segments and
// levels (the levels go out as the page's "mic-level" event, zeros while paused). A later call
// takes over. The function returned stops listening, and the capture unless a newer listener
// holds it.
export function openMicrophone(inputId: string, sink: MicSink): () => void {
  const me = ++micOwner;
  let open = true;
  const subscriptions: Unlisten[] = [];
  const superseded = () => !open || micOwner !== me;

  void (async () => {
    await invoke('stop_mic_capture').catch(() => {});
    if (superseded()) return;
    try {
      await invoke('start_mic_capture', micDeviceArgs(inputId));
    } catch (reason) {
      const message = errorText(reason);
      sink.failed(message ? `Couldn't start the microphone: ${message}` : "Couldn't start the microphone. Check System Settings → Privacy & Security → Microphone.");
      return;
    }
    try {
      subscriptions.push(await listen('mic-speech-detected', (e) => sink.segment(e.payload)));
      subscriptions.push(
        await listen('mic-audio-level', (e) => {
          const levels = sink.paused() ? SILENT : e.payload;
          window.dispatchEvent(new CustomEvent(MIC_LEVEL_EVENT, { detail: levels }));
        }),
      );
    } catch (reason) {
      console.error('Failed to listen to the microphone:', reason);
    }
    if (superseded()) {
      for (const un of subscriptions.splice(0)) un();
      invoke('stop_mic_capture').catch(() => {});
    }
  })();

  return () => {
    open = false;
    for (const un of subscriptions.splice(0)) un();
    if (micOwner === me) invoke('stop_mic_capture').catch(() => {});
  };
}
