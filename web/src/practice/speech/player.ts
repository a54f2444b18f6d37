// The window's one speech player. Chunks are synthesised by the hosted voice and played back to
// back while the next one is fetched; a chunk the service cannot deliver, or whose audio will not
// play, is spoken by the web view's own synthesiser. Starting a sequence stops the one before.
import { backendSpeak } from '../../backend';
import { abortError, isAbortError } from '../../bridge';

export const DEFAULT_TTS_SPEED = 1.15;
export const DEFAULT_TTS_VOICE = 'nova';
// Fetched audio plays a little faster than it was synthesised.
export const AUDIO_PLAYBACK_RATE = 1.05;
const TTS_FORMAT = 'mp3';

// What the player needs of the page; tests hand in fakes.
export interface SpeechAudio {
  playbackRate: number;
  readonly currentTime: number;
  readonly duration: number;
  readonly paused: boolean;
  play(): Promise<void>;
  pause(): void;
  load(): void;
  removeAttribute(name: string): void;
  addEventListener(type: string, listener: () => void): void;
  removeEventListener(type: string, listener: () => void): void;
}

export interface SpeechUtterance {
  rate: number;
  onstart: (() => void) | null;
  onend: (() => void) | null;
  onerror: (() => void) | null;
  onboundary: ((event: { charIndex: number }) => void) | null;
}

export interface SpeechSynth {
  readonly speaking: boolean;
  readonly paused: boolean;
  readonly pending?: boolean;
  speak(utterance: SpeechUtterance): void;
  cancel(): void;
  pause(): void;
  resume(): void;
}

export interface SpeechEnvironment {
  fetchSpeech(text: string, options: { voice: string; format: string; speed: number; signal?: AbortSignal }): Promise<Blob>;
  createAudio(url: string): SpeechAudio;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  // The web view's synthesiser, or null when it has none.
  synth(): SpeechSynth | null;
  createUtterance(text: string): SpeechUtterance;
  // How long the synthesiser is left quiet after an utterance ended or was cancelled before the
  // next one starts. The web view's synthesiser never reports the end of an utterance started
  // right after the one before it (within some tens of milliseconds), and stays "speaking".
  synthQuietMs: number;
}

const pageEnvironment: SpeechEnvironment = {
  fetchSpeech: (text, { voice, format, speed, signal }) => backendSpeak(text, { voice, format, speed, signal }),
  createAudio: (url) => new Audio(url),
  createObjectURL: (blob) => URL.createObjectURL(blob),
  revokeObjectURL: (url) => URL.revokeObjectURL(url),
  synth: () => (typeof window !== 'undefined' && 'speechSynthesis' in window ? (window.speechSynthesis as unknown as SpeechSynth) : null),
  createUtterance: (text) => new SpeechSynthesisUtterance(text) as unknown as SpeechUtterance,
  // Measured here: a next utterance 100 ms after the end always reported its own end, one at
  // once never did.
  synthQuietMs: 250,
};

let env: SpeechEnvironment = pageEnvironment;

// Tests replace the page's media objects; null goes back to the page's own. Stops any speech.
export function setSpeechEnvironment(next: SpeechEnvironment | null): void {
  cancelSpeech();
  env = next ?? pageEnvironment;
  // Another synthesiser: nothing of the last one's quiet time applies.
  synthStoppedAt = Number.NEGATIVE_INFINITY;
}

// --- Player state, one per window ---

let currentAudio: SpeechAudio | null = null;
let currentObjectUrl: string | null = null;
let speaking = false;
let paused = false;
let speakGeneration = 0;
// The utterance being spoken, held so that its events keep firing.
let currentUtterance: SpeechUtterance | null = null;
// Ends the playback in progress (either engine) when speech is cancelled: an emptied audio
// element may fire neither "ended" nor "error", and a cancelled utterance may not report back.
let settlePending: (() => void) | null = null;
// Sequences waiting for their next chunk, woken when speech is cancelled.
const cancelWaiters = new Set<() => void>();
// When the synthesiser last stopped (an utterance ended, failed or was cancelled).
let synthStoppedAt = Number.NEGATIVE_INFINITY;

export interface SpeechState {
  speaking: boolean;
  paused: boolean;
}

let state: SpeechState = { speaking: false, paused: false };
const stateListeners = new Set<() => void>();

function publish() {
  if (state.speaking === speaking && state.paused === paused) return;
  state = { speaking, paused };
  for (const l of [...stateListeners]) l();
}

function setSpeaking(value: boolean) {
  speaking = value;
  publish();
}

export function getSpeechState(): SpeechState {
  return state;
}

export function subscribeSpeechState(listener: () => void): () => void {
  stateListeners.add(listener);
  return () => stateListeners.delete(listener);
}

const STOPPED = 'Speech was stopped.';

// --- The two engines ---

export interface SpeakOptions {
  voice?: string;
  speed?: number;
  signal?: AbortSignal;
}

export function fetchSpeechBlob(text: string, { voice = DEFAULT_TTS_VOICE, speed = DEFAULT_TTS_SPEED, signal }: SpeakOptions = {}): Promise<Blob> {
  return env.fetchSpeech(text, { voice, format: TTS_FORMAT, speed, signal });
}

export interface PlayCallbacks {
  signal?: AbortSignal;
  onStart?: () => void;
  onProgress?: (fraction: number) => void;
  onEnd?: () => void;
  onError?: (error: Error) => void;
}

// Plays one blob to its end. Rejects with "Audio playback failed." when the element fails, with
// the refusal when it will not start, and with an abort error when the signal aborts or speech
// is cancelled.
export function playBlob(blob: Blob, { signal, onStart, onProgress, onEnd, onError }: PlayCallbacks = {}): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    const url = env.createObjectURL(blob);
    const audio = env.createAudio(url);
    audio.playbackRate = AUDIO_PLAYBACK_RATE;
    currentAudio = audio;
    currentObjectUrl = url;
    let settled = false;

    const onPlay = () => {
      setSpeaking(true);
      onStart?.();
    };
    const onTime = () => {
      const d = audio.duration;
      if (Number.isFinite(d) && d > 0) onProgress?.(Math.min(1, audio.currentTime / d));
    };
    const onEnded = () => {
      if (settled) return;
      onProgress?.(1);
      release();
      onEnd?.();
      resolve();
    };
    const onFailed = () => {
      if (settled) return;
      release();
      const error = new Error('Audio playback failed.');
      onError?.(error);
      reject(error);
    };
    const onAbort = () => {
      if (settled) return;
      release();
      audio.pause();
      reject(abortError(STOPPED));
    };
    const settle = () => {
      if (settled) return;
      release();
      reject(abortError(STOPPED));
    };

    function release() {
      settled = true;
      audio.removeEventListener('play', onPlay);
      audio.removeEventListener('timeupdate', onTime);
      audio.removeEventListener('ended', onEnded);
      audio.removeEventListener('error', onFailed);
      signal?.removeEventListener('abort', onAbort);
      if (settlePending === settle) settlePending = null;
      setSpeaking(false);
      // Revoking twice is harmless; a URL left unrevoked holds the blob for the page's life.
      env.revokeObjectURL(url);
      if (currentObjectUrl === url) currentObjectUrl = null;
      if (currentAudio === audio) currentAudio = null;
    }

    if (signal?.aborted) {
      onAbort();
      return;
    }
    settlePending = settle;
    audio.addEventListener('play', onPlay);
    audio.addEventListener('timeupdate', onTime);
    audio.addEventListener('ended', onEnded);
    audio.addEventListener('error', onFailed);
    signal?.addEventListener('abort', onAbort);
    audio.play().catch((error: unknown) => {
      if (settled) return;
      release();
      reject(error instanceof Error || isAbortError(error) ? error : new Error(String(error)));
    });
  });
}

export interface BrowserSpeechCallbacks {
  onStart?: () => void;
  onProgress?: (fraction: number) => void;
  onEnd?: () => void;
}

function clampRate(speed: number): number {
  if (!Number.isFinite(speed)) return 1;
  return Math.min(2, Math.max(0.5, speed));
}

// The longest an utterance of `text` may take at `rate` before its end is taken for lost: twice
// a slow speaker's time (12 characters a second at rate 1) and three seconds more. Time spent
// paused does not count.
export function synthEndLimitMs(text: string, rate: number): number {
  return 3000 + Math.round((2 * 1000 * text.length) / (12 * rate));
}

const WATCH_MS = 250;

// Speaks `text` with the web view's synthesiser; resolves when it has been spoken. It starts once
// the synthesiser has been quiet for `synthQuietMs`, and an utterance whose end never comes is
// taken as spoken once its time is well past, so that a sequence always goes on.
export function speakWithBrowser(text: string, callbacks: BrowserSpeechCallbacks = {}, speed = DEFAULT_TTS_SPEED): Promise<void> {
  const synth = env.synth();
  if (!synth) return Promise.reject(new Error('Speech synthesis is not available.'));
  return new Promise<void>((resolve, reject) => {
    const utterance = env.createUtterance(text);
    utterance.rate = clampRate(speed);
    let settled = false;
    let startTimer: ReturnType<typeof setTimeout> | null = null;
    let watch: ReturnType<typeof setInterval> | null = null;
    let cancelledBefore = false;
    const done = () => {
      settled = true;
      if (startTimer !== null) clearTimeout(startTimer);
      if (watch !== null) clearInterval(watch);
      utterance.onstart = utterance.onend = utterance.onerror = utterance.onboundary = null;
      if (currentUtterance === utterance) {
        currentUtterance = null;
        synthStoppedAt = Date.now();
      }
      if (settlePending === settle) settlePending = null;
      setSpeaking(false);
    };
    const settle = () => {
      if (settled) return;
      done();
      reject(abortError(STOPPED));
    };
    utterance.onstart = () => {
      setSpeaking(true);
      callbacks.onStart?.();
    };
    utterance.onboundary = (event) => {
      if (text.length > 0) callbacks.onProgress?.(Math.min(1, event.charIndex / text.length));
    };
    const ended = () => {
      callbacks.onProgress?.(1);
      done();
      callbacks.onEnd?.();
      resolve();
    };
    utterance.onend = () => {
      if (!settled) ended();
    };
    utterance.onerror = () => {
      if (settled) return;
      done();
      reject(new Error('Browser speech synthesis failed.'));
    };
    // Counts the time spoken (not paused); past the limit the end is taken for lost.
    const watchEnd = () => {
      const limit = synthEndLimitMs(text, utterance.rate);
      let spoken = 0;
      watch = setInterval(() => {
        if (!paused) spoken += WATCH_MS;
        if (spoken < limit || settled) return;
        console.warn('Speech synthesis never reported the end of an utterance; going on.');
        ended();
        // Clears the synthesiser's "speaking" for the next utterance.
        synth.cancel();
        synthStoppedAt = Date.now();
      }, WATCH_MS);
    };
    const begin = () => {
      startTimer = null;
      if (settled) return;
      const wait = synthStoppedAt + env.synthQuietMs - Date.now();
      if (wait > 0) {
        startTimer = setTimeout(begin, wait);
        return;
      }
      // Whatever still speaks is stopped first, and given its quiet time.
      if (!cancelledBefore && (synth.speaking || synth.pending)) {
        cancelledBefore = true;
        synth.cancel();
        synthStoppedAt = Date.now();
        begin();
        return;
      }
      currentUtterance = utterance;
      synth.speak(utterance);
      watchEnd();
    };
    settlePending = settle;
    begin();
  });
}

// --- Pause, resume, cancel ---

// Pauses what is playing; false when nothing was.
export function pauseSpeech(): boolean {
  if (currentAudio && !currentAudio.paused) {
    currentAudio.pause();
    paused = true;
    publish();
    return true;
  }
  const synth = env.synth();
  if (synth && synth.speaking && !synth.paused) {
    synth.pause();
    paused = true;
    publish();
    return true;
  }
  return false;
}

// Resumes the paused player; false when there was none to resume.
export function resumeSpeech(): boolean {
  paused = false;
  publish();
  if (currentAudio) {
    currentAudio.play().catch((error: unknown) => console.warn('Could not resume speech:', error));
    return true;
  }
  const synth = env.synth();
  if (synth && (synth.paused || synth.speaking)) {
    synth.resume();
    return true;
  }
  return false;
}

// Stops everything at once; every running sequence gives up.
export function cancelSpeech(): void {
  speakGeneration++;
  paused = false;
  const audio = currentAudio;
  const url = currentObjectUrl;
  currentAudio = null;
  currentObjectUrl = null;
  if (audio) {
    audio.pause();
    audio.removeAttribute('src');
    audio.load();
  }
  if (url) env.revokeObjectURL(url);
  const settle = settlePending;
  settlePending = null;
  settle?.();
  const synth = env.synth();
  if (synth) {
    if (synth.speaking || synth.pending) synthStoppedAt = Date.now();
    synth.cancel();
  }
  currentUtterance = null;
  setSpeaking(false);
  publish();
  for (const wake of [...cancelWaiters]) wake();
}

// --- Sequences ---

export interface SpeakSequenceOptions extends SpeakOptions {
  onStart?: () => void;
  // A chunk is about to be spoken.
  onPhrase?: (chunk: string) => void;
  // 0..1 within the chunk being spoken.
  onProgress?: (fraction: number) => void;
  onEnd?: () => void;
}

type ChunkSource = Iterable<string> | AsyncIterable<string>;

// Speaks the chunks in order, one fetched ahead. `chunks` may still be growing (an asynchronous
// sequence). Resolves when all has been spoken or another sequence (or a cancel) took over;
// rejects with an abort error when the signal aborts while a chunk is fetched or played, and with
// the synthesiser's error when neither engine could speak a chunk.
export async function speakSequence(chunks: ChunkSource, options: SpeakSequenceOptions = {}): Promise<void> {
  const { voice = DEFAULT_TTS_VOICE, speed = DEFAULT_TTS_SPEED, signal, onStart, onPhrase, onProgress, onEnd } = options;
  cancelSpeech();
  const generation = speakGeneration;
  const live = () => speakGeneration === generation && !signal?.aborted;

  // The sequence's own requests stop when it is cancelled, not only at its next check.
  const requests = new AbortController();
  const queue: string[] = [];
  let finished = false;
  let wake: (() => void) | null = null;
  const notify = () => {
    const w = wake;
    wake = null;
    w?.();
  };
  const stop = () => {
    requests.abort();
    notify();
  };
  cancelWaiters.add(stop);
  signal?.addEventListener('abort', stop);

  // A chunk's audio, or null when the service could not make it.
  const fetchAudio = (text: string): Promise<Blob | null> =>
    fetchSpeechBlob(text, { voice, speed, signal: requests.signal }).catch((error: unknown) => {
      if (isAbortError(error) || requests.signal.aborted) throw abortError(STOPPED);
      console.warn('Cloud TTS chunk failed:', error);
      return null;
    });

  let producerError: unknown = null;
  let speakingChunk = false;
  // The one chunk fetched ahead.
  const ahead: { current: { chunk: string; audio: Promise<Blob | null> } | null } = { current: null };
  // Starts fetching the next queued chunk, unless one is fetched ahead already.
  const prefetchNext = () => {
    const next = queue[0];
    if (ahead.current || next === undefined || !live()) return;
    const audio = fetchAudio(next);
    // Awaited when its chunk comes up; a failure is handled there.
    audio.catch(() => {});
    ahead.current = { chunk: next, audio };
  };
  const producer = (async () => {
    try {
      for await (const raw of chunks as AsyncIterable<string>) {
        if (!live()) break;
        const chunk = String(raw).trim();
        if (chunk) {
          queue.push(chunk);
          // A chunk that arrives while another is spoken is fetched at once.
          if (speakingChunk) prefetchNext();
          notify();
        }
      }
    } catch (error) {
      producerError = error ?? new Error('The text to speak failed.');
    } finally {
      finished = true;
      notify();
    }
  })();

  const nextChunk = async (): Promise<string | null> => {
    for (;;) {
      if (!live()) return null;
      const chunk = queue.shift();
      if (chunk !== undefined) return chunk;
      if (finished) return null;
      await new Promise<void>((resolve) => (wake = resolve));
    }
  };

  let started = false;
  const start = () => {
    if (started) return;
    started = true;
    onStart?.();
  };

  try {
    for (;;) {
      speakingChunk = false;
      const chunk = await nextChunk();
      if (chunk === null) break;
      const fetched = ahead.current;
      ahead.current = null;
      const pending = fetched && fetched.chunk === chunk ? fetched.audio : fetchAudio(chunk);
      let blob: Blob | null;
      try {
        blob = await pending;
      } catch (error) {
        if (speakGeneration !== generation) return;
        throw error;
      }
      prefetchNext();
      if (!live()) break;
      onPhrase?.(chunk);
      speakingChunk = true;
      if (blob) {
        if (!started) setSpeaking(true);
        start();
        try {
          await playBlob(blob, { signal, onProgress });
          continue;
        } catch (error) {
          if (speakGeneration !== generation) return;
          if (isAbortError(error)) throw error;
          // The audio would not play: the same chunk with the page's voice.
        }
      } else {
        start();
      }
      try {
        await speakWithBrowser(chunk, { onProgress }, speed);
      } catch (error) {
        if (speakGeneration !== generation) return;
        throw error;
      }
    }
    if (signal?.aborted && speakGeneration === generation) throw abortError(STOPPED);
    if (speakGeneration !== generation) return;
    await producer;
    if (producerError) throw producerError;
    if (speakGeneration !== generation) return;
    setSpeaking(false);
    if (started) onEnd?.();
  } finally {
    cancelWaiters.delete(stop);
    signal?.removeEventListener('abort', stop);
    requests.abort();
  }
}
