// The page's own audio: recording a microphone stream, playing a recording back and the test
// chime, each on the chosen output device when the page can route audio to one.
import type { MicTestEnv, RecordedAudio, Recording } from './micTest';

type SinkContext = AudioContext & { setSinkId?: (id: string) => Promise<void> };

async function outputContext(sinkId: string | undefined): Promise<AudioContext> {
  const ctx = new AudioContext() as SinkContext;
  if (sinkId && typeof ctx.setSinkId === 'function') {
    try {
      await ctx.setSinkId(sinkId);
    } catch (error) {
      // The system's default output still plays it.
      console.warn('Could not route audio to the chosen output:', error);
    }
  }
  return ctx;
}

function record(stream: MediaStream): Recording {
  const ctx = new AudioContext();
  const source = ctx.createMediaStreamSource(stream);
  const processor = ctx.createScriptProcessor(4096, 1, 1);
  const chunks: Float32Array[] = [];
  processor.onaudioprocess = (e) => chunks.push(new Float32Array(e.inputBuffer.getChannelData(0)));
  source.connect(processor);
  processor.connect(ctx.destination);
  return {
    stop(): RecordedAudio {
      processor.onaudioprocess = null;
      source.disconnect();
      processor.disconnect();
      void ctx.close();
      const samples = new Float32Array(chunks.reduce((n, c) => n + c.length, 0));
      let at = 0;
      for (const c of chunks) {
        samples.set(c, at);
        at += c.length;
      }
      return { samples, sampleRate: ctx.sampleRate };
    },
  };
}

async function play(recording: RecordedAudio, sinkId: string | undefined): Promise<void> {
  if (recording.samples.length === 0) throw new Error('nothing was recorded');
  const ctx = await outputContext(sinkId);
  try {
    const buffer = ctx.createBuffer(1, recording.samples.length, recording.sampleRate);
    buffer.copyToChannel(recording.samples as Float32Array<ArrayBuffer>, 0);
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(ctx.destination);
    await new Promise<void>((resolve) => {
      source.onended = () => resolve();
      source.start();
    });
  } finally {
    void ctx.close();
  }
}

export function browserMicTestEnv(): MicTestEnv {
  const media = navigator.mediaDevices;
  return {
    enumerateDevices: () => (media ? media.enumerateDevices() : Promise.resolve([])),
    getUserMedia: (c) => (media ? media.getUserMedia(c) : Promise.reject(new Error('This window cannot open a microphone.'))),
    record,
    play,
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  };
}

// A short two-note chime: 660 Hz, then 880 Hz from 0.22 s; the gain rises from silence to 0.3
// in 0.03 s and fades out by 0.7 s.
export async function playTestChime(sinkId: string | undefined): Promise<void> {
  const ctx = await outputContext(sinkId);
  try {
    const t = ctx.currentTime;
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = 'sine';
    osc.frequency.setValueAtTime(660, t);
    osc.frequency.setValueAtTime(880, t + 0.22);
    gain.gain.setValueAtTime(0.0001, t);
    gain.gain.exponentialRampToValueAtTime(0.3, t + 0.03);
    gain.gain.exponentialRampToValueAtTime(0.0001, t + 0.7);
    osc.connect(gain);
    gain.connect(ctx.destination);
    await new Promise<void>((resolve) => {
      osc.onended = () => resolve();
      osc.start(t);
      osc.stop(t + 0.72);
    });
  } finally {
    void ctx.close();
  }
}
