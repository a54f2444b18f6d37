// The window's see-through look from the transparency setting (0 to 100 percent).

export type ThemeChoice = 'light' | 'dark' | 'system';

export const DEFAULT_TRANSPARENCY = 10;

export interface ThemeVariables {
  '--opacity': string;
  '--backdrop-blur': string;
  '--panel-backdrop': string;
  '--text-halo-strength': string;
}

// A number as CSS reads it: at most three decimals, no trailing zeros.
function plain(n: number): string {
  return String(Number(n.toFixed(3)));
}

export function themeVariables(transparency: number, dark: boolean): ThemeVariables {
  const d = clampTransparency(transparency) / 100;
  const blur = Math.round(14 * (1 - d));
  const brightness = dark ? 1 - 0.5 * d : 1 + 0.7 * d;
  const terms: string[] = [];
  if (blur > 0) terms.push(`blur(${blur}px)`);
  if (Math.abs(brightness - 1) > 0.001) terms.push(`brightness(${brightness.toFixed(3)})`);
  if (d > 0) terms.push(`contrast(${(1 + 0.15 * d).toFixed(3)})`);
  return {
    '--opacity': plain(1 - d),
    '--backdrop-blur': blur > 0 ? `blur(${blur}px)` : 'none',
    '--panel-backdrop': terms.length ? terms.join(' ') : 'none',
    '--text-halo-strength': Math.min(1, 1.2 * d).toFixed(3),
  };
}

// How much of the overlay's plate (the panel's and the bar's background) covers what lies
// behind the window. `--backdrop-blur` and `--panel-backdrop` are meant to blur that away, but a
// web view filters only its own page, never another window: on X11 the busy window behind shows
// through sharp, and the bar and the panel apply no backdrop filter at all (it changed no pixel
// and held a filtered layer in memory). So the plate takes the cover the blur would have given,
// 1 - d², and the text on it stays opaque with its halo: at the default 10 % a busy window is a
// faint 1 % ghost, and at 100 % the plate is gone as `--opacity` says.
export function plateOpacity(transparency: number): number {
  const d = clampTransparency(transparency) / 100;
  return Number((1 - d * d).toFixed(3));
}

export function clampTransparency(n: number): number {
  if (!Number.isFinite(n)) return DEFAULT_TRANSPARENCY;
  return Math.min(100, Math.max(0, Math.round(n)));
}

// The stored text: an integer from 0 to 100, the default for anything else.
export function readTransparency(stored: string | null): number {
  if (stored === null || !/^\s*-?\d+\s*$/.test(stored)) return DEFAULT_TRANSPARENCY;
  const n = Number(stored);
  return n < 0 || n > 100 ? DEFAULT_TRANSPARENCY : n;
}

export function readThemeChoice(stored: string | null): ThemeChoice {
  return stored === 'light' || stored === 'dark' ? stored : 'system';
}

export function effectiveDark(choice: ThemeChoice, systemDark: boolean): boolean {
  return choice === 'system' ? systemDark : choice === 'dark';
}
