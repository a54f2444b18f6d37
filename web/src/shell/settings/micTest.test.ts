import { describe, expect, it, vi } from 'vitest';
import type { MediaDeviceLike } from './audioDevices';
import { MicTest, NO_MIC_ACCESS, PLAYBACK_FAILED, type MicTestEnv, type MicTestState } from './micTest';

class FakeStream {
  stopped = 0;
  constructor(readonly constraints: MediaStreamConstraints) {}
  getTracks() {
    return [{ stop: () => this.stopped++ }];
  }
}

// The page's media as a browser shows it: no labels until the microphone was open once.
function fakeEnv(options: { failDevice?: string; deny?: unknown; playFails?: boolean } = {}) {
  let granted = false;
  const devices: MediaDeviceLike[] = [
    { deviceId: 'default', kind: 'audioinput', label: 'Default' },
    { deviceId: 'mic-1', kind: 'audioinput', label: 'Virtual_Mic' },
    { deviceId: 'spk-1', kind: 'audiooutput', label: 'Virtual_Speakers' },
  ];
  const timers = new Map<number, () => void>();
  let nextTimer = 1;
  const streams: FakeStream[] = [];
  const played: Array<{ samples: number; sinkId: string | undefined }> = [];
  const env: MicTestEnv = {
    enumerateDevices: async () => devices.map((d) => ({ ...d, label: granted ? d.label : '' })),
    getUserMedia: async (c) => {
      if (options.deny !== undefined) throw options.deny;
      const audio = c.audio as MediaTrackConstraints | boolean;
      const id = typeof audio === 'object' ? (audio.deviceId as { exact?: string } | undefined)?.exact : undefined;
      if (id && id === options.failDevice) throw new Error('busy');
      granted = true;
      const s = new FakeStream(c);
      streams.push(s);
      return s as unknown as MediaStream;
    },
    record: () => ({ stop: () => ({ samples: new Float32Array(48000 * 3), sampleRate: 48000 }) }),
    play: async (r, sinkId) => {
      played.push({ samples: r.samples.length, sinkId });
      if (options.playFails) throw new Error('no output');
    },
    setTimer: (fn) => {
      const id = nextTimer++;
      timers.set(id, fn);
      return id;
    },
    clearTimer: (h) => timers.delete(h as number),
  };
  const tick = async () => {
    const [id, fn] = [...timers.entries()][0]!;
    timers.delete(id);
    fn();
    await new Promise((r) => setTimeout(r, 0));
  };
  return { env, streams, played, timers, tick };
}

function run(env: MicTestEnv) {
  const states: MicTestState[] = [];
  const test = new MicTest(env, (s) => states.push(s));
  return { test, states };
}

describe('the microphone test', () => {
  it('opens the chosen microphone raw, counts down three seconds, then plays the recording on the chosen output', async () => {
    const f = fakeEnv();
    const { test, states } = run(f.env);
    await test.start(' virtual_mic', 'virtual_speakers');
    // The first opening only made the labels readable; it is closed again.
    expect(f.streams).toHaveLength(2);
    expect(f.streams[0]!.stopped).toBe(1);
    expect(f.streams[1]!.constraints).toEqual({
      audio: { autoGainControl: false, echoCancellation: false, noiseSuppression: false, deviceId: { exact: 'mic-1' } },
    });
    expect(test.current).toMatchObject({ phase: 'recording', secondsLeft: 3 });
    expect(test.current.stream).toBe(f.streams[1]);

    await f.tick();
    await f.tick();
    expect(test.current.secondsLeft).toBe(1);
    await f.tick();
    expect(test.current).toMatchObject({ phase: 'recorded', stream: null, playing: false, hasRecording: true, error: null });
    expect(states.some((s) => s.playing)).toBe(true);
    expect(f.streams[1]!.stopped).toBe(1);
    expect(f.played).toEqual([{ samples: 144000, sinkId: 'spk-1' }]);
    expect(f.timers.size).toBe(0);

    await test.playBack(); // "Play again"
    expect(f.played).toHaveLength(2);
  });

  it('falls back to the default microphone when the chosen one will not open, and to the default output when none matches', async () => {
    const f = fakeEnv({ failDevice: 'mic-1' });
    const { test } = run(f.env);
    await test.start('Virtual_Mic', 'Headphones');
    const last = f.streams.at(-1)!;
    expect(last.constraints).toEqual({ audio: { autoGainControl: false, echoCancellation: false, noiseSuppression: false } });
    await test.stop(); // "Stop" before the countdown ends
    expect(f.played).toEqual([{ samples: 144000, sinkId: undefined }]);
  });

  it('says why the microphone could not be opened, and when playback failed', async () => {
    const denied = run(fakeEnv({ deny: new Error('Permission denied') }).env);
    await denied.test.start('Virtual_Mic', '');
    expect(denied.test.current).toMatchObject({ phase: 'idle', error: 'Permission denied' });
    const silent = run(fakeEnv({ deny: {} }).env);
    await silent.test.start('Virtual_Mic', '');
    expect(silent.test.current.error).toBe(NO_MIC_ACCESS);

    const f = fakeEnv({ playFails: true });
    const { test } = run(f.env);
    await test.start('Virtual_Mic', 'Virtual_Speakers');
    await test.stop();
    expect(test.current).toMatchObject({ phase: 'recorded', playing: false, error: PLAYBACK_FAILED });
  });

  it('lets go of the microphone and its timer when the page closes mid-recording', async () => {
    const f = fakeEnv();
    const { test, states } = run(f.env);
    await test.start('Virtual_Mic', 'Virtual_Speakers');
    const seen = states.length;
    test.dispose();
    expect(f.streams.at(-1)!.stopped).toBe(1);
    expect(f.timers.size).toBe(0);
    await test.stop();
    expect(states).toHaveLength(seen);
    expect(f.played).toEqual([]);
    vi.restoreAllMocks();
  });
});
