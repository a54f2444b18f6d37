import { describe, expect, it } from 'vitest';
import { tooltipShift } from './tooltipPlacement';
import { barLayout, easeBars, mergeLevels, streamLevels, VIZ } from './visualizer';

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

describe('tooltip placement', () => {
  it.each([
    [{ left: 2, right: 80 }, { left: 6, right: 669 }, 4],
    [{ left: 600, right: 700 }, { left: 6, right: 669 }, -31],
    [{ left: 100, right: 200 }, { left: 6, right: 669 }, 0],
  ])('shifts %j inside %j by %i', (tip, bounds, shift) => {
    expect(tooltipShift(tip, bounds)).toBe(shift);
  });
});
