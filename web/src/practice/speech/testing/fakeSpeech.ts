// Stand-ins for the page's media objects under the speech player: audio elements that play when
// the test says so, a synthesiser that speaks when told, and a voice service whose answers the
// test releases one by one.
import type { SpeechAudio, SpeechEnvironment, SpeechSynth, SpeechUtterance } from '../player';

type Listener = () => void;

export class FakeAudio implements SpeechAudio {
  playbackRate = 1;
  currentTime = 0;
  duration = Number.NaN;
  paused = true;
  src: string | null;
  loads = 0;
  // What play() does: resolve (default) or reject with this error.
  refuseWith: unknown = null;
  private listeners = new Map<string, Set<Listener>>();

  constructor(url: string) {
    this.src = url;
  }

  play(): Promise<void> {
    if (this.refuseWith) return Promise.reject(this.refuseWith);
    this.paused = false;
    this.emit('play');
    return Promise.resolve();
  }
  pause(): void {
    this.paused = true;
  }
  load(): void {
    this.loads++;
  }
  removeAttribute(name: string): void {
    if (name === 'src') this.src = null;
  }
  addEventListener(type: string, listener: Listener): void {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)!.add(listener);
  }
  removeEventListener(type: string, listener: Listener): void {
    this.listeners.get(type)?.delete(listener);
  }
  listenerCount(): number {
    let n = 0;
    for (const s of this.listeners.values()) n += s.size;
    return n;
  }
  emit(type: string): void {
    for (const l of [...(this.listeners.get(type) ?? [])]) l();
  }
  // Playback reaches `seconds` of `duration`.
  progress(seconds: number, duration: number): void {
    this.currentTime = seconds;
    this.duration = duration;
    this.emit('timeupdate');
  }
  finish(): void {
    this.paused = true;
    this.emit('ended');
  }
  fail(): void {
    this.emit('error');
  }
}

export class FakeUtterance implements SpeechUtterance {
  rate = 1;
  onstart: (() => void) | null = null;
  onend: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onboundary: ((event: { charIndex: number }) => void) | null = null;
  constructor(readonly text: string) {}
}

export class FakeSynth implements SpeechSynth {
  speaking = false;
  paused = false;
  pending = false;
  spoken: FakeUtterance[] = [];
  cancels = 0;
  // Speak to the end at once (default), or wait for finishCurrent().
  autoFinish = true;
  current: FakeUtterance | null = null;
  // As the web view's synthesiser: an utterance started less than this many milliseconds after
  // the one before stopped is spoken but never reports its end (0: every one does).
  losesEndWithinMs = 0;
  // The utterances that never reported their end.
  lost: FakeUtterance[] = [];
  private stoppedAt = Number.NEGATIVE_INFINITY;

  speak(utterance: SpeechUtterance): void {
    const u = utterance as FakeUtterance;
    this.spoken.push(u);
    this.current = u;
    this.speaking = true;
    const loses = Date.now() - this.stoppedAt < this.losesEndWithinMs;
    if (loses) this.lost.push(u);
    queueMicrotask(() => {
      u.onstart?.();
      if (this.autoFinish && !loses) this.finishCurrent();
    });
  }
  finishCurrent(): void {
    const u = this.current;
    if (!u) return;
    this.current = null;
    this.speaking = false;
    this.stoppedAt = Date.now();
    u.onend?.();
  }
  cancel(): void {
    this.cancels++;
    const u = this.current;
    this.current = null;
    this.speaking = false;
    if (u) this.stoppedAt = Date.now();
    u?.onerror?.();
  }
  pause(): void {
    this.paused = true;
  }
  resume(): void {
    this.paused = false;
  }
}

interface SpeechRequest {
  text: string;
  voice: string;
  speed: number;
  format: string;
  signal?: AbortSignal;
  resolve(blob?: Blob): void;
  reject(error: unknown): void;
}

export interface FakeSpeech {
  env: SpeechEnvironment;
  requests: SpeechRequest[];
  audios: FakeAudio[];
  synth: FakeSynth;
  revoked: string[];
  // The next audio element to be made gets this set up first.
  onAudio: ((audio: FakeAudio) => void) | null;
  withoutSynth(): void;
}

export function fakeSpeech(): FakeSpeech {
  const requests: SpeechRequest[] = [];
  const audios: FakeAudio[] = [];
  const revoked: string[] = [];
  let synth: FakeSynth | null = new FakeSynth();
  const fake: FakeSpeech = {
    requests,
    audios,
    synth: synth,
    revoked,
    onAudio: null,
    withoutSynth() {
      synth = null;
    },
    env: {
      fetchSpeech: (text, { voice, format, speed, signal }) =>
        new Promise<Blob>((resolve, reject) => {
          const request: SpeechRequest = {
            text,
            voice,
            format,
            speed,
            signal,
            resolve: (blob) => resolve(blob ?? new Blob([text], { type: 'audio/mpeg' })),
            reject,
          };
          signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
          requests.push(request);
        }),
      createAudio: (url) => {
        const audio = new FakeAudio(url);
        fake.onAudio?.(audio);
        audios.push(audio);
        return audio;
      },
      createObjectURL: (blob) => `blob:fake/${audios.length}-${blob.size}`,
      revokeObjectURL: (url) => {
        revoked.push(url);
      },
      synth: () => synth,
      createUtterance: (text) => new FakeUtterance(text),
      synthQuietMs: 0,
    },
  };
  return fake;
}

// Lets the player's awaited steps run.
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
