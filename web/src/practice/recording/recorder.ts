// Records a spoken answer from a microphone stream as raw samples through Web Audio (the web
// view's media recorder supports no format here) and hands it back as mono 16-bit WAV.
import { ANALYSER_FFT_SIZE, ANALYSER_SMOOTHING, LEVEL_BARS, levelBars } from './levels';
import { wavBlob } from './wav';

const BLOCK_SIZE = 4096;

// The parts of Web Audio the recorder uses; tests hand in fakes.
export interface RecorderAudioContext {
  readonly sampleRate: number;
  readonly state: string;
  readonly destination: unknown;
  createMediaStreamSource(stream: MediaStream): { connect(node: unknown): void; disconnect(): void };
  createScriptProcessor(
    bufferSize: number,
    inputs: number,
    outputs: number,
  ): {
    onaudioprocess: ((event: { inputBuffer: { getChannelData(channel: number): Float32Array } }) => void) | null;
    connect(node: unknown): void;
    disconnect(): void;
  };
  createAnalyser(): {
    fftSize: number;
    smoothingTimeConstant: number;
    readonly frequencyBinCount: number;
    getByteFrequencyData(array: Uint8Array<ArrayBuffer>): void;
    disconnect(): void;
  };
  resume(): Promise<void>;
  close(): Promise<void>;
}

export interface RecorderOptions {
  createContext?: () => RecorderAudioContext;
  now?: () => number;
  // Stop the stream's tracks when the recording ends (default true).
  stopTracks?: boolean;
}

export interface RecordedAnswer {
  // audio/wav, mono, 16-bit.
  blob: Blob;
  // Samples captured (at the capture rate); 0 when nothing was heard from the device.
  sampleCount: number;
  durationMs: number;
}

export interface AnswerRecording {
  // The meter's bars now, each a height of 12 to 100.
  levels(): number[];
  elapsedMs(): number;
  // Ends the recording and gives the WAV.
  stop(): RecordedAnswer;
  // Ends it and drops what was recorded.
  cancel(): void;
}

const pageContext = (): RecorderAudioContext => new AudioContext() as unknown as RecorderAudioContext;

export function startAnswerRecording(stream: MediaStream, options: RecorderOptions = {}): AnswerRecording {
  const { createContext = pageContext, now = () => performance.now(), stopTracks = true } = options;
  const ctx = createContext();
  const source = ctx.createMediaStreamSource(stream);
  const analyser = ctx.createAnalyser();
  analyser.fftSize = ANALYSER_FFT_SIZE;
  analyser.smoothingTimeConstant = ANALYSER_SMOOTHING;
  const processor = ctx.createScriptProcessor(BLOCK_SIZE, 1, 1);
  const blocks: Float32Array[] = [];
  let ended = false;
  processor.onaudioprocess = (event) => {
    if (!ended) blocks.push(new Float32Array(event.inputBuffer.getChannelData(0)));
  };
  source.connect(analyser);
  source.connect(processor);
  // A processor runs only when it leads somewhere; it writes nothing, so this stays silent.
  processor.connect(ctx.destination);
  // A context made after an await may start suspended.
  if (ctx.state === 'suspended') ctx.resume().catch((error: unknown) => console.warn('Could not start the recording:', error));
  const startedAt = now();
  const bins = new Uint8Array(analyser.frequencyBinCount);

  const end = () => {
    ended = true;
    processor.onaudioprocess = null;
    source.disconnect();
    processor.disconnect();
    analyser.disconnect();
    ctx.close().catch(() => {});
    if (stopTracks) for (const track of stream.getTracks()) track.stop();
  };

  return {
    levels() {
      if (ended) return levelBars(new Uint8Array(0), LEVEL_BARS);
      analyser.getByteFrequencyData(bins);
      return levelBars(bins, LEVEL_BARS);
    },
    elapsedMs: () => now() - startedAt,
    stop() {
      const durationMs = now() - startedAt;
      if (!ended) end();
      const sampleCount = blocks.reduce((n, b) => n + b.length, 0);
      const samples = new Float32Array(sampleCount);
      let at = 0;
      for (const b of blocks) {
        samples.set(b, at);
        at += b.length;
      }
      blocks.length = 0;
      return { blob: wavBlob(samples, ctx.sampleRate), sampleCount, durationMs };
    },
    cancel() {
      if (!ended) end();
      blocks.length = 0;
    },
  };
}
