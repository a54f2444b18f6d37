import { describe, expect, it } from 'vitest';
import { tooltipShift } from '../../ui/primitives/tooltipPlacement';
import { barLayout, easeBars, easeBarsOver, METER, MeterLoop, mergeLevels, sameLevels, streamLevels, VIZ } from './visualizer';

describe('the level visualiser', () => {
  it('averages the lower 70 % of the bins into bands, with the stream gain, capped at 1', () => {
    // 256 bins: 179 used, 7 per band; the bins above the used range are loud and must not count.
    const bins = Array.from({ length: 256 }, (_, i) => (i >= 179 ? 255 : i < 7 ? 100 : 0));
    const levels = streamLevels(bins);
    expect(levels).toHaveLength(VIZ.BANDS);
    expect(levels[0]).toBeCloseTo((100 / 255) * 1.4, 6);
    expect(levels.slice(1).every((l) => l === 0)).toBe(true);
    expect(streamLevels(new Array(256).fill(255))[5]).toBe(1);
    // Fewer used bins than bands: one bin each, the rest silent.
    expect(streamLevels(new Array(10).fill(255), 24).filter((l) => l > 0)).toHaveLength(7);
  });

  it('takes the louder source per band and treats a stale source as silent', () => {
    const system = { levels: [0.2, 0.9], at: 1000 };
    const mic = { levels: new Array(30).fill(0.5), at: 1000 };
    const merged = mergeLevels(system, mic, 1000 + VIZ.IDLE_MS);
    expect(merged).toHaveLength(30);
    expect(merged.slice(0, 3)).toEqual([0.5, 0.9, 0.5]);
    expect(mergeLevels(system, mic, 1001 + VIZ.IDLE_MS)).toEqual(new Array(VIZ.BANDS).fill(0));
    expect(mergeLevels({ levels: [Number.NaN, 2, -1], at: 0 }, null, 0).slice(0, 3)).toEqual([0, 1, 0]);
  });

  it('rises fast and falls slowly', () => {
    const values = [0, 1];
    easeBars(values, [1, 0], 1);
    expect(values[0]).toBeCloseTo(VIZ.ATTACK, 6);
    expect(values[1]).toBeCloseTo(1 - VIZ.DECAY, 6);
    // The gain scales the target, never past 1.
    expect(easeBars([0], [0.8], 2)[0]).toBeCloseTo(VIZ.ATTACK, 6);
  });

  it('lays bars out centred, full width or as a compact row', () => {
    const [quiet, loud] = barLayout([0, 1], 100, 40, false);
    expect(quiet).toMatchObject({ width: 47, height: VIZ.MIN_BAR, y: 19, alpha: 0.45, x: 1.5 });
    expect(loud).toMatchObject({ height: 40, y: 0, alpha: 1, x: 51.5, radius: 20 });
    const compact = barLayout([0, 1, 0], 100, 40, true);
    expect(compact.map((b) => b.width)).toEqual([2, 2, 2]);
    // Three bars of 2 with gaps of 2.5 make 11, centred in 100.
    expect(compact[0]!.x).toBeCloseTo(44.5, 6);
    expect(compact[1]!.height).toBeCloseTo(34, 6);
    expect(compact[0]!.height).toBe(1);
  });
});

describe('when the level meter draws', () => {
  // A meter over a fake clock whose timers and animation frames run as the test advances it.
  function meter(initial: number[] = []) {
    let now = 0;
    let levels = initial;
    const pending: Array<{ at: number; fn: () => void }> = [];
    const draws: number[][] = [];
    const loop = new MeterLoop({
      read: () => levels,
      gain: 1,
      draw: (values) => draws.push([...values]),
      now: () => now,
      setTimer: (fn, ms) => {
        const t = { at: now + ms, fn };
        pending.push(t);
        return t;
      },
      clearTimer: (t) => pending.splice(pending.indexOf(t as (typeof pending)[number]), 1),
      // Frames come every 16 ms.
      frame: (fn) => {
        const t = { at: Math.ceil((now + 1) / 16) * 16, fn };
        pending.push(t);
        return t;
      },
      cancelFrame: (t) => pending.splice(pending.indexOf(t as (typeof pending)[number]), 1),
    });
    const advance = (ms: number) => {
      const end = now + ms;
      for (;;) {
        pending.sort((a, b) => a.at - b.at);
        const next = pending[0];
        if (!next || next.at > end) break;
        pending.shift();
        now = next.at;
        next.fn();
      }
      now = end;
    };
    return { loop, draws, advance, pending, set: (l: number[]) => (levels = l) };
  }

  it('draws the resting bars once, then nothing while silence keeps coming', () => {
    const m = meter(new Array(VIZ.BANDS).fill(0));
    m.loop.wake();
    m.advance(100);
    expect(m.draws).toHaveLength(1);
    // Silence for ten seconds, a level event every 43 ms: the page wakes the meter for none of
    // them (the levels are the same), and a wake-up with nothing to move draws nothing.
    for (let t = 0; t < 10_000; t += 43) {
      m.advance(43);
      if (t % 430 === 0) m.loop.wake();
    }
    expect(m.draws).toHaveLength(1);
    expect(m.pending).toHaveLength(0);
  });

  it('draws at most every 50 ms while levels change, follows them down after, and then stops', () => {
    const m = meter();
    for (let t = 0; t < 1000; t += 10) {
      m.set(new Array(VIZ.BANDS).fill((t / 10) % 2 ? 0.9 : 0.3));
      m.loop.wake();
      m.advance(10);
    }
    expect(m.draws.length).toBeLessThanOrEqual(1000 / METER.FRAME_MS + 1);
    expect(m.draws.length).toBeGreaterThanOrEqual(1000 / METER.FRAME_MS - 2);
    m.set(new Array(VIZ.BANDS).fill(0));
    m.loop.wake();
    m.advance(3000);
    expect(m.draws.at(-1)!.every((v) => v === 0)).toBe(true);
    expect(m.pending).toHaveLength(0);
    const drawn = m.draws.length;
    m.advance(3000);
    expect(m.draws).toHaveLength(drawn);
  });

  it('draws again after the canvas was cleared, and not at all once stopped', () => {
    const m = meter([0.5]);
    m.loop.wake();
    m.advance(2000);
    const drawn = m.draws.length;
    m.loop.invalidate();
    m.advance(100);
    expect(m.draws).toHaveLength(drawn + 1);
    m.loop.stop();
    m.set([1]);
    m.loop.wake();
    m.advance(1000);
    expect(m.draws).toHaveLength(drawn + 1);
  });

  it('eases by the time that passed: three frames of 60 Hz at once move a bar as three single frames do', () => {
    const once = [0];
    easeBarsOver(once, [1], 1, 3 * METER.RATE_FRAME_MS);
    const stepped = [0];
    for (let i = 0; i < 3; i++) easeBars(stepped, [1], 1);
    expect(once[0]).toBeCloseTo(stepped[0]!, 6);
    expect(easeBarsOver([0.999], [1], 1, 16)).toBe(true);
    expect(sameLevels([0, 0], [0, 0])).toBe(true);
    expect(sameLevels([0, 0.1], [0, 0])).toBe(false);
    expect(sameLevels(undefined, [])).toBe(false);
  });
});

describe('tooltip placement', () => {
  it.each([
    [{ left: 2, right: 80 }, { left: 6, right: 669 }, 4],
    [{ left: 600, right: 700 }, { left: 6, right: 669 }, -31],
    [{ left: 100, right: 200 }, { left: 6, right: 669 }, 0],
  ])('shifts %j inside %j by %i', (tip, bounds, shift) => {
    expect(tooltipShift(tip, bounds)).toBe(shift);
  });
});
