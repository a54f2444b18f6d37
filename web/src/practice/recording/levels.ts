// The level meter of a recording: bars read from the analyser's frequency bins.

export const LEVEL_BARS = 28;
export const ANALYSER_FFT_SIZE = 128;
export const ANALYSER_SMOOTHING = 0.8;
const MIN_HEIGHT = 12;

// Bar b shows bin b × max(1, floor(bins / bars)), as a height of 12 to 100 (per cent).
export function levelBars(bins: ArrayLike<number>, bars = LEVEL_BARS): number[] {
  const step = Math.max(1, Math.floor(bins.length / bars));
  const out: number[] = [];
  for (let b = 0; b < bars; b++) {
    const value = bins[b * step] ?? 0;
    const share = Math.max(0, Math.min(255, value)) / 255;
    out.push(MIN_HEIGHT + share * (100 - MIN_HEIGHT));
  }
  return out;
}

// "m:ss" of a duration.
export function formatElapsed(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`;
}
