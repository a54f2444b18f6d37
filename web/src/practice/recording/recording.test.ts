import { describe, expect, test, vi } from 'vitest';
import { formatElapsed, levelBars } from './levels';
import { startAnswerRecording, type RecorderAudioContext } from './recorder';
import { downsample, encodeWav } from './wav';

const hex = (bytes: Uint8Array) => [...bytes].map((b) => b.toString(16).padStart(2, '0')).join(' ');

describe('encodeWav', () => {
  test('writes the canonical header and 16-bit samples, clamped and truncated', () => {
    const wav = encodeWav(new Float32Array([0.5, -1, 2, 0]), 16000);
    const view = new DataView(wav.buffer);
    expect(wav.length).toBe(52);
    expect(new TextDecoder().decode(wav.slice(0, 4))).toBe('RIFF');
    expect(new TextDecoder().decode(wav.slice(8, 16))).toBe('WAVEfmt ');
    expect(new TextDecoder().decode(wav.slice(36, 40))).toBe('data');
    expect([view.getUint32(4, true), view.getUint32(40, true)]).toEqual([44, 8]);
    expect([view.getUint32(24, true), view.getUint32(28, true)]).toEqual([16000, 32000]);
    expect([view.getUint16(20, true), view.getUint16(22, true), view.getUint16(32, true), view.getUint16(34, true)]).toEqual([1, 1, 2, 16]);
    expect(hex(wav.slice(44))).toBe('ff 3f 01 80 ff 7f 00 00');
    expect(hex(encodeWav(new Float32Array([Number.NaN, -0.00001]), 8000).slice(44))).toBe('00 00 00 00');
  });
});

describe('downsample', () => {
  test('averages each span of input into one output sample', () => {
    const input = new Float32Array([0, 0.3, 0.6, 1, 1, 1, -1, -1, -1, 0.5]);
    const { samples, sampleRate } = downsample(input, 48000, 16000);
    expect(sampleRate).toBe(16000);
    expect([...samples].map((x) => Number(x.toFixed(3)))).toEqual([0.3, 1, -1]);
    // Slower rates are kept as they are.
    expect(downsample(input, 16000, 16000).samples).toBe(input);
    expect(downsample(input, 8000, 16000).sampleRate).toBe(8000);
  });
});

describe('levelBars and formatElapsed', () => {
  test('bar b reads bin b × floor(bins / 28), as 12 to 100 per cent', () => {
    const bins = Uint8Array.from({ length: 64 }, (_, i) => (i === 0 ? 255 : i === 2 ? 0 : i === 4 ? 51 : 128));
    const bars = levelBars(bins);
    expect(bars).toHaveLength(28);
    expect(bars.slice(0, 3).map((b) => Number(b.toFixed(1)))).toEqual([100, 12, 29.6]);
    // Fewer bins than bars: one bin each, missing ones at the floor.
    expect(levelBars(new Uint8Array([255]), 3)).toEqual([100, 12, 12]);
  });

  test.each([
    [0, '0:00'],
    [999, '0:00'],
    [61_500, '1:01'],
    [600_000, '10:00'],
  ])('%s ms reads %s', (ms, text) => expect(formatElapsed(ms)).toBe(text));
});

describe('startAnswerRecording', () => {
  function fakeContext(sampleRate = 48000) {
    const processor = {
      onaudioprocess: null as null | ((e: { inputBuffer: { getChannelData(c: number): Float32Array } }) => void),
      connect: vi.fn(),
      disconnect: vi.fn(),
    };
    const analyser = {
      fftSize: 0,
      smoothingTimeConstant: 0,
      frequencyBinCount: 64,
      getByteFrequencyData: (a: Uint8Array) => a.fill(255),
      disconnect: vi.fn(),
    };
    const source = { connect: vi.fn(), disconnect: vi.fn() };
    const ctx = {
      sampleRate,
      state: 'suspended',
      destination: {},
      createMediaStreamSource: () => source,
      createScriptProcessor: () => processor,
      createAnalyser: () => analyser,
      resume: vi.fn(() => Promise.resolve()),
      close: vi.fn(() => Promise.resolve()),
    };
    const feed = (samples: number[]) => processor.onaudioprocess?.({ inputBuffer: { getChannelData: () => Float32Array.from(samples) } });
    return { ctx: ctx as RecorderAudioContext, raw: ctx, processor, analyser, feed };
  }

  test('records the blocks it hears into a 16 kHz mono WAV and lets the microphone go', async () => {
    const f = fakeContext();
    const track = { stop: vi.fn() };
    const stream = { getTracks: () => [track] } as unknown as MediaStream;
    let now = 1000;
    const rec = startAnswerRecording(stream, { createContext: () => f.ctx, now: () => now });
    expect(f.analyser.fftSize).toBe(128);
    expect(f.analyser.smoothingTimeConstant).toBe(0.8);
    expect(f.raw.resume).toHaveBeenCalled();
    expect(rec.levels()).toEqual(Array(28).fill(100));

    f.feed(Array(4800).fill(0.5));
    f.feed(Array(4800).fill(-0.5));
    now = 3500;
    expect(rec.elapsedMs()).toBe(2500);
    const out = rec.stop();
    // Heard after the stop: not recorded.
    f.feed(Array(4800).fill(1));

    expect(out.sampleCount).toBe(9600);
    expect(out.durationMs).toBe(2500);
    expect(out.blob.type).toBe('audio/wav');
    const wav = new Uint8Array(await out.blob.arrayBuffer());
    const view = new DataView(wav.buffer);
    expect(view.getUint32(24, true)).toBe(16000);
    expect(view.getUint32(40, true)).toBe(3200 * 2);
    expect(view.getInt16(44, true)).toBe(16383);
    expect(view.getInt16(wav.length - 2, true)).toBe(-16383);
    expect(track.stop).toHaveBeenCalled();
    expect(f.raw.close).toHaveBeenCalled();
    expect(f.processor.onaudioprocess).toBeNull();
  });

  test('an empty recording says so; cancel drops what was heard', () => {
    const f = fakeContext(16000);
    const stream = { getTracks: () => [] } as unknown as MediaStream;
    const empty = startAnswerRecording(stream, { createContext: () => f.ctx }).stop();
    expect(empty.sampleCount).toBe(0);
    expect(empty.blob.size).toBe(44);

    const g = fakeContext(16000);
    const rec = startAnswerRecording(stream, { createContext: () => g.ctx });
    g.feed([0.1, 0.2]);
    rec.cancel();
    expect(rec.stop().sampleCount).toBe(0);
  });
});
