// The microphone test of the audio page: record the chosen microphone for three seconds, then
// play the recording back through the chosen output. The browser's media and audio objects come
// in through `MicTestEnv`, so the flow runs the same over fakes in tests.
import { errorText } from '../../bridge';
import { findMediaDevice, type MediaDeviceLike } from './audioDevices';

export const TEST_SECONDS = 3;
export const NO_MIC_ACCESS = 'Could not access the microphone. Check permissions.';
export const PLAYBACK_FAILED = "Couldn't play back the recording.";

export interface MicTestEnv {
  enumerateDevices(): Promise<MediaDeviceLike[]>;
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  // Records the stream until stop(); stop() resolves with the recording.
  record(stream: MediaStream): Recording;
  // Plays a recording, on the output device `sinkId` when the page can choose one; resolves when
  // it has finished.
  play(recording: RecordedAudio, sinkId: string | undefined): Promise<void>;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

export interface RecordedAudio {
  samples: Float32Array;
  sampleRate: number;
}

export interface Recording {
  stop(): RecordedAudio;
}

export type MicTestPhase = 'idle' | 'recording' | 'recorded';

export interface MicTestState {
  phase: MicTestPhase;
  secondsLeft: number;
  stream: MediaStream | null;
  playing: boolean;
  error: string | null;
  hasRecording: boolean;
}

const IDLE: MicTestState = { phase: 'idle', secondsLeft: TEST_SECONDS, stream: null, playing: false, error: null, hasRecording: false };

// One test at a time; every stream and timer is let go when a test ends or the page closes.
export class MicTest {
  private state: MicTestState = IDLE;
  private stream: MediaStream | null = null;
  private recording: Recording | null = null;
  private recorded: RecordedAudio | null = null;
  private ticks: unknown = null;
  private outputSink: string | undefined;
  private disposed = false;
  private run = 0;

  constructor(
    private readonly env: MicTestEnv,
    private readonly onChange: (state: MicTestState) => void,
  ) {}

  get current(): MicTestState {
    return this.state;
  }

  private set(patch: Partial<MicTestState>) {
    if (this.disposed) return;
    this.state = { ...this.state, ...patch };
    this.onChange(this.state);
  }

  // The page only sees device labels once it has had the microphone open.
  private async devices(): Promise<MediaDeviceLike[]> {
    let list = await this.env.enumerateDevices();
    if (!list.some((d) => d.kind === 'audioinput' && d.label.trim() !== '')) {
      const probe = await this.env.getUserMedia({ audio: true });
      for (const t of probe.getTracks()) t.stop();
      list = await this.env.enumerateDevices();
    }
    return list;
  }

  private async open(inputName: string): Promise<MediaStream> {
    const raw = { autoGainControl: false, echoCancellation: false, noiseSuppression: false };
    let list: MediaDeviceLike[] = [];
    try {
      list = await this.devices();
    } catch {
      // Without labels the default microphone is all there is.
    }
    const input = findMediaDevice(list, 'audioinput', inputName);
    if (input) {
      try {
        return await this.env.getUserMedia({ audio: { ...raw, deviceId: { exact: input.deviceId } } });
      } catch {
        // The chosen one would not open: the default input instead.
      }
    }
    return this.env.getUserMedia({ audio: raw });
  }

  async start(inputName: string, outputName: string): Promise<void> {
    if (this.state.phase === 'recording') return;
    const run = ++this.run;
    this.release();
    this.recorded = null;
    this.set({ ...IDLE, phase: 'recording' });
    let stream: MediaStream;
    try {
      stream = await this.open(inputName);
      const list = await this.env.enumerateDevices().catch(() => [] as MediaDeviceLike[]);
      this.outputSink = findMediaDevice(list, 'audiooutput', outputName)?.deviceId;
    } catch (reason) {
      if (run === this.run) this.set({ ...IDLE, error: errorText(reason, '') || NO_MIC_ACCESS });
      return;
    }
    if (run !== this.run || this.disposed) {
      for (const t of stream.getTracks()) t.stop();
      return;
    }
    this.stream = stream;
    this.recording = this.env.record(stream);
    this.set({ stream, secondsLeft: TEST_SECONDS });
    this.tick(run, TEST_SECONDS);
  }

  private tick(run: number, left: number) {
    this.ticks = this.env.setTimer(() => {
      if (run !== this.run) return;
      const next = left - 1;
      if (next <= 0) void this.stop();
      else {
        this.set({ secondsLeft: next });
        this.tick(run, next);
      }
    }, 1000);
  }

  // Ends the recording (at the end of the countdown, or early) and plays it back.
  async stop(): Promise<void> {
    if (this.state.phase !== 'recording' || !this.recording) return;
    const recording = this.recording;
    this.recording = null;
    this.recorded = recording.stop();
    this.release();
    this.set({ phase: 'recorded', stream: null, secondsLeft: 0, hasRecording: true });
    await this.playBack();
  }

  async playBack(): Promise<void> {
    if (!this.recorded || this.state.playing) return;
    this.set({ playing: true, error: null });
    try {
      await this.env.play(this.recorded, this.outputSink);
      this.set({ playing: false });
    } catch {
      this.set({ playing: false, error: PLAYBACK_FAILED });
    }
  }

  clear(): void {
    this.run++;
    this.release();
    this.recording = null;
    this.recorded = null;
    this.set(IDLE);
  }

  // A page that mounts (again) takes the test up; dispose() lets it go.
  attach(): void {
    this.disposed = false;
  }

  dispose(): void {
    this.run++;
    this.release();
    this.recording = null;
    this.recorded = null;
    this.disposed = true;
  }

  private release() {
    if (this.ticks !== null) this.env.clearTimer(this.ticks);
    this.ticks = null;
    if (this.stream) for (const t of this.stream.getTracks()) t.stop();
    this.stream = null;
  }
}
