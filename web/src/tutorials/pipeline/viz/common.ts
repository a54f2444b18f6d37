// Shared pieces of the diagram renderers. A configuration is outside text: it reaches the HTML
// only escaped, and the CSS never (the style sheets hold generated class names and numbers
// computed here, nothing else).

export class VizError extends Error {}

export function fail(name: string, message: string): never {
  throw new VizError(`viz ${name}: ${message}`);
}

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function esc(text: string | number): string {
  return String(text).replace(/[&<>"']/g, (c) => ESCAPES[c]!);
}

// The 31-multiplier string hash, as an unsigned 32-bit number.
export function hash31(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return h >>> 0;
}

// The instance id that every class and animation name of one diagram carries.
export function vizId(name: string, config: Record<string, string>, index: number): string {
  const digits = hash31(`${name}|${JSON.stringify(config)}|${index}`)
    .toString(36)
    .padStart(6, '0')
    .slice(0, 6);
  return `${name.replace(/[^A-Za-z0-9]/g, '') || 'viz'}-${digits}`;
}

// A CSS number: finite, rounded, never text from the configuration.
export function cssNum(value: number): string {
  if (!Number.isFinite(value)) return '0';
  return String(Math.round(value * 1000) / 1000);
}

export function list(text: string | undefined, separator: RegExp = /,/): string[] {
  if (text === undefined) return [];
  return text
    .split(separator)
    .map((s) => s.trim())
    .filter((s) => s !== '');
}

const NUMBER = /^[-+]?(?:\d+(?:\.\d*)?|\.\d+)$/;

export function parseNumber(name: string, key: string, text: string): number {
  const t = text.trim().replace(/_/g, '');
  if (!NUMBER.test(t)) fail(name, `"${key}" must be a number, got "${text.trim()}"`);
  return Number(t);
}

export function numberOr(name: string, config: Record<string, string>, key: string, fallback: number): number {
  const v = config[key];
  return v === undefined || v.trim() === '' ? fallback : parseNumber(name, key, v);
}

export function requireNumber(name: string, config: Record<string, string>, key: string): number {
  const v = config[key];
  if (v === undefined || v.trim() === '') fail(name, `needs "${key}"`);
  return parseNumber(name, key, v);
}

export function intOr(name: string, config: Record<string, string>, key: string, fallback: number): number {
  const n = numberOr(name, config, key, fallback);
  if (!Number.isInteger(n)) fail(name, `"${key}" must be a whole number, got "${config[key]}"`);
  return n;
}

export function numbers(name: string, key: string, text: string | undefined): number[] {
  return list(text, /[,\s]+/).map((t) => parseNumber(name, key, t));
}

export function fmt(n: number): string {
  if (Number.isInteger(n)) return n.toLocaleString('en-US');
  return (Math.round(n * 100) / 100).toLocaleString('en-US');
}

// "45m", "30s", but "2 weeks", "1,200 users".
export function withUnit(text: string, unit: string): string {
  if (!unit) return text;
  return /^[A-Za-z%]{1,2}$/.test(unit) ? `${text}${unit}` : `${text} ${unit}`;
}

export type Sequence = 'slide' | 'panels' | 'reveal';

// Seconds per state: a position of the sliding window, a panel of a panel sequence, a step of
// a reveal.
export const STEP_SECONDS: Record<Sequence, number> = { slide: 0.85, panels: 1.1, reveal: 0.75 };

export interface LegendEntry {
  label: string;
  tone: 'hot' | 'cool' | 'done';
}

// Numbers for one generated class: a bar's size and offset, in percent of its track.
export interface SizeRule {
  width?: number;
  left?: number;
}

export interface VizModel<S = unknown> {
  title: string;
  caption: string;
  legend?: LegendEntry[];
  sequence: Sequence;
  // The states the animation steps through, as data.
  states: S[];
  // Slides and panels: one whole panel of HTML per state.
  frames?: string[];
  // Reveals: the whole stage, whose elements of class cls("r<k>") appear at state k.
  stage?: string;
  // Sizes of the generated classes cls(<suffix>), by suffix.
  sizes?: Record<string, SizeRule>;
  // Columns of the grid of class cls("grid").
  columns?: number;
}

export type VizBuilder = (config: Record<string, string>, cls: (suffix: string) => string) => VizModel;
