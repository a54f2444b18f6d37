// Finding a quoted line in the real transcript. Quotes come back from the model with other
// punctuation and letter case, sometimes paraphrased: letters and digits are compared, in any
// script, and a quote that is not there word for word may still match the line holding most of
// its words.
import type { TranscriptLine } from './transcript';
import { FUZZY_THRESHOLD } from './types';

export interface EvidenceSpan {
  start: number;
  end: number;
}

export interface EvidenceMatch {
  line: TranscriptLine | null;
  before: TranscriptLine | null;
  after: TranscriptLine | null;
  span: EvidenceSpan | null;
  matched: boolean;
  how: 'exact' | 'fuzzy' | 'none';
}

export interface NormalizedText {
  text: string;
  // For every code unit of `text`: where its character starts in the original, and where the
  // original character ends (exclusive). Separators point at the character after them.
  starts: number[];
  ends: number[];
}

const KEPT = /[\p{L}\p{N}]/u;

// ASCII letters and digits are told and lower-cased by their code; only other characters need
// the Unicode tables.
function isKept(ch: string): boolean {
  const c = ch.charCodeAt(0);
  if (c < 128) return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
  return KEPT.test(ch);
}

function lowered(ch: string): string {
  const c = ch.charCodeAt(0);
  if (c < 128) return c >= 65 && c <= 90 ? String.fromCharCode(c + 32) : ch;
  let out = '';
  for (const l of ch.toLowerCase()) if (KEPT.test(l)) out += l;
  return out === '' ? ch : out;
}

// Letters and digits lower-cased, every run of anything else between them one space. Each
// original character is lower-cased on its own, since lower-casing may change a character's
// length ("İ" becomes "i" and a combining dot): positions stay those of the original text.
export function normalizeForMatch(original: string): NormalizedText {
  let text = '';
  const starts: number[] = [];
  const ends: number[] = [];
  let gap = false;
  let i = 0;
  for (const ch of original) {
    const at = i;
    i += ch.length;
    if (!isKept(ch)) {
      gap = text.length > 0;
      continue;
    }
    const low = lowered(ch);
    if (gap) {
      text += ' ';
      starts.push(at);
      ends.push(at);
      gap = false;
    }
    for (let k = 0; k < low.length; k++) {
      starts.push(at);
      ends.push(i);
    }
    text += low;
  }
  return { text, starts, ends };
}

// A line's normalised text alone (its positions are worked out only for a line that matched):
// for plain ASCII a regular expression does it at once.
const NON_ASCII = /[^\t\n\r\u0020-\u007e]/;

function normalizedText(text: string): string {
  return !NON_ASCII.test(text)
    ? text
        .toLowerCase()
        .replace(/[^a-z0-9]+/g, ' ')
        .trim()
    : normalizeForMatch(text).text;
}

interface Prepared {
  texts: string[];
  // The normalised lines joined by line feeds (which no normalised text holds), and where each
  // line starts in it: one search finds the first line that holds a quote.
  joined: string;
  offsets: number[];
  // For every word, the lines that hold it (each line once), built on the first fuzzy lookup.
  index: Map<string, number[]> | null;
}

// Lines are normalised once per transcript, however many quotes are looked up in it.
const prepared = new WeakMap<readonly TranscriptLine[], Prepared>();

function prepare(lines: readonly TranscriptLine[]): Prepared {
  let p = prepared.get(lines);
  if (!p || p.texts.length !== lines.length) {
    const texts = lines.map((l) => normalizedText(l.text));
    const offsets: number[] = [];
    let at = 0;
    for (const t of texts) {
      offsets.push(at);
      at += t.length + 1;
    }
    p = { texts, joined: texts.join('\n'), offsets, index: null };
    prepared.set(lines, p);
  }
  return p;
}

// The line whose stretch of the joined text holds position `at`.
function lineAt(offsets: readonly number[], at: number): number {
  let lo = 0;
  let hi = offsets.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (offsets[mid]! <= at) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

function wordIndex(p: Prepared): Map<string, number[]> {
  if (p.index) return p.index;
  const index = new Map<string, number[]>();
  p.texts.forEach((text, i) => {
    for (const w of new Set(text.split(' '))) {
      if (w === '') continue;
      const list = index.get(w);
      if (list) list.push(i);
      else index.set(w, [i]);
    }
  });
  p.index = index;
  return index;
}

const NO_MATCH: EvidenceMatch = { line: null, before: null, after: null, span: null, matched: false, how: 'none' };

function around(lines: readonly TranscriptLine[], i: number, span: EvidenceSpan | null, how: 'exact' | 'fuzzy'): EvidenceMatch {
  return { line: lines[i]!, before: lines[i - 1] ?? null, after: lines[i + 1] ?? null, span, matched: true, how };
}

export function matchEvidence(quote: string, lines: readonly TranscriptLine[]): EvidenceMatch {
  if (!quote || lines.length === 0) return NO_MATCH;
  const q = normalizeForMatch(quote).text;
  if (q === '') return NO_MATCH;
  const ready = prepare(lines);

  const hit = ready.joined.indexOf(q);
  if (hit >= 0) {
    const i = lineAt(ready.offsets, hit);
    const norm = normalizeForMatch(lines[i]!.text);
    const at = hit - ready.offsets[i]!;
    return around(lines, i, { start: norm.starts[at]!, end: norm.ends[at + q.length - 1]! }, 'exact');
  }

  // Containment: the share of the quote's words (repeats counted) that each line holds.
  const words = q.split(' ');
  const times = new Map<string, number>();
  for (const w of words) times.set(w, (times.get(w) ?? 0) + 1);
  const index = wordIndex(ready);
  const found = new Int32Array(lines.length);
  for (const [w, n] of times) for (const i of index.get(w) ?? []) found[i]! += n;
  let best = -1;
  let most = 0;
  for (let i = 0; i < found.length; i++) {
    if (found[i]! > most) {
      most = found[i]!;
      best = i;
    }
  }
  return best >= 0 && most / words.length >= FUZZY_THRESHOLD ? around(lines, best, null, 'fuzzy') : NO_MATCH;
}
