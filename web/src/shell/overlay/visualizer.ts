// The level visualiser's arithmetic: band levels from an analyser or from the back end's level
// events, the easing of each bar, and where the bars are drawn.
export const VIZ = {
  BANDS: 24,
  GAIN: 1.15,
  STREAM_GAIN: 1.4,
  MIN_BAR: 2,
  BAR_GAP: 3,
  ATTACK: 0.55,
  DECAY: 0.14,
  IDLE_MS: 220,
  FFT_SIZE: 512,
  COLOR: '58, 103, 208',
} as const;

// Frequency bins (0 to 255) into band levels (0 to 1). Only the lower 70 % of the spectrum
// carries speech; the bins above it are left out.
export function streamLevels(bins: ArrayLike<number>, bands: number = VIZ.BANDS): number[] {
  const used = Math.floor(bins.length * 0.7);
  const per = Math.max(1, Math.floor(used / bands));
  const out: number[] = [];
  for (let b = 0; b < bands; b++) {
    let sum = 0;
    let n = 0;
    for (let i = b * per; i < (b + 1) * per && i < used; i++) {
      sum += bins[i] ?? 0;
      n++;
    }
    out.push(n ? Math.min(1, (sum / n / 255) * VIZ.STREAM_GAIN) : 0);
  }
  return out;
}

export interface LevelSource {
  levels: readonly number[];
  // When the levels came (ms); a source quiet for longer than IDLE_MS counts as silent.
  at: number;
}

// The two event sources (system audio and microphone) into one set of levels: the louder of the
// two per band, over as many bands as the longer source has (at least BANDS).
export function mergeLevels(system: LevelSource | null, mic: LevelSource | null, now: number): number[] {
  const live = (s: LevelSource | null) => (s && now - s.at <= VIZ.IDLE_MS ? s.levels : []);
  const a = live(system);
  const b = live(mic);
  const count = Math.max(a.length, b.length, VIZ.BANDS);
  const out: number[] = [];
  for (let i = 0; i < count; i++) out.push(Math.max(clamp01(a[i]), clamp01(b[i])));
  return out;
}

function clamp01(v: number | undefined): number {
  return typeof v === 'number' && Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0;
}

// Moves each bar towards its level: quickly when rising, slowly when falling. `values` is kept
// between frames and grows to the number of levels.
export function easeBars(values: number[], levels: readonly number[], gain: number): number[] {
  values.length = Math.max(values.length, levels.length);
  for (let i = 0; i < values.length; i++) {
    const current = values[i] ?? 0;
    const target = Math.min(1, (levels[i] ?? 0) * gain);
    values[i] = current + (target - current) * (target > current ? VIZ.ATTACK : VIZ.DECAY);
  }
  return values;
}

export interface Bar {
  x: number;
  y: number;
  width: number;
  height: number;
  alpha: number;
  radius: number;
}

// Where each bar goes on a canvas of `width` x `height` (device pixels). Bars are centred
// vertically; the compact form is a narrow centred row over 85 % of the height.
export function barLayout(values: readonly number[], width: number, height: number, compact: boolean): Bar[] {
  const count = values.length;
  if (count === 0) return [];
  const minimum = compact ? 1 : VIZ.MIN_BAR;
  const gap = compact ? 2.5 : VIZ.BAR_GAP;
  const barWidth = compact ? 2 : Math.max(2, width / count - gap);
  const usable = compact ? height * 0.85 : height;
  const step = compact ? barWidth + gap : width / count;
  const start = compact ? (width - (count * barWidth + (count - 1) * gap)) / 2 : (step - barWidth) / 2;
  return values.map((v, i) => {
    const h = Math.max(minimum, v * usable);
    return {
      x: start + i * step,
      y: (height - h) / 2,
      width: barWidth,
      height: h,
      alpha: 0.45 + 0.55 * v,
      radius: Math.min(barWidth, h) / 2,
    };
  });
}

// How often the meter may draw, and the frame its easing rates are given for: the rates stay
// per 60 Hz frame, scaled to the time that really passed, so the bars move as fast at 20 draws
// a second as they would at 60.
export const METER = { FRAME_MS: 50, RATE_FRAME_MS: 1000 / 60, SETTLED: 0.004, MAX_STEP_MS: 250 } as const;

// `easeBars` over `ms` of time; then the bars within SETTLED of their targets are put on them.
// Gives whether every bar is on its target (nothing will move until the levels change).
export function easeBarsOver(values: number[], levels: readonly number[], gain: number, ms: number): boolean {
  const steps = Math.min(ms, METER.MAX_STEP_MS) / METER.RATE_FRAME_MS;
  values.length = Math.max(values.length, levels.length);
  let settled = true;
  for (let i = 0; i < values.length; i++) {
    const current = values[i] ?? 0;
    const target = Math.min(1, (levels[i] ?? 0) * gain);
    const rate = 1 - (1 - (target > current ? VIZ.ATTACK : VIZ.DECAY)) ** steps;
    let next = current + (target - current) * rate;
    if (Math.abs(target - next) < METER.SETTLED) next = target;
    else settled = false;
    values[i] = next;
  }
  return settled;
}

export interface MeterLoopOptions {
  // The levels to show now.
  read: () => readonly number[];
  gain: number;
  draw: (values: readonly number[]) => void;
  now?: () => number;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
  frame?: (fn: () => void) => unknown;
  cancelFrame?: (handle: unknown) => void;
}

// When the meter draws: on a wake-up (a new level came), on the next animation frame but no
// sooner than FRAME_MS after the last draw; then again while the bars are still moving; and
// never while nothing changes. A page listening to silence thus draws nothing at all.
export class MeterLoop {
  private readonly values: number[] = [];
  private readonly o: Required<MeterLoopOptions>;
  private timer: unknown = null;
  private frame: unknown = null;
  private lastTick = Number.NEGATIVE_INFINITY;
  private drawn = false;
  private stopped = false;

  constructor(options: MeterLoopOptions) {
    this.o = {
      now: () => performance.now(),
      setTimer: (fn, ms) => setTimeout(fn, ms),
      clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
      frame: (fn) => requestAnimationFrame(fn),
      cancelFrame: (h) => cancelAnimationFrame(h as number),
      ...options,
    };
  }

  // Draws again at the next wake-up even when nothing moved (the canvas was cleared).
  invalidate(): void {
    this.drawn = false;
    this.wake();
  }

  wake = (): void => {
    if (this.stopped || this.timer !== null || this.frame !== null) return;
    // Frames come on 60 Hz boundaries: a timer half a frame short of FRAME_MS gets the frame
    // that lies FRAME_MS after the last one.
    const wait = Math.max(0, this.lastTick + METER.FRAME_MS - METER.RATE_FRAME_MS / 2 - this.o.now());
    this.timer = this.o.setTimer(() => {
      this.timer = null;
      this.frame = this.o.frame(this.tick);
    }, wait);
  };

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) this.o.clearTimer(this.timer);
    if (this.frame !== null) this.o.cancelFrame(this.frame);
    this.timer = this.frame = null;
  }

  private tick = (): void => {
    this.frame = null;
    if (this.stopped) return;
    const now = this.o.now();
    const elapsed = Number.isFinite(this.lastTick) ? now - this.lastTick : METER.RATE_FRAME_MS;
    this.lastTick = now;
    const before = this.values.slice();
    const settled = easeBarsOver(this.values, this.o.read(), this.o.gain, elapsed);
    const moved = this.values.length !== before.length || this.values.some((v, i) => v !== before[i]);
    if (moved || !this.drawn) {
      this.drawn = true;
      this.o.draw(this.values);
    }
    if (!settled) this.wake();
  };
}

// Whether two sets of levels are the same (a silent source sends the same zeros again and again).
export function sameLevels(a: readonly number[] | undefined, b: readonly number[]): boolean {
  if (!a || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}
