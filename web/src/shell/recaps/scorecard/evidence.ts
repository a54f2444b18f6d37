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
    if (!KEPT.test(ch)) {
      gap = text.length > 0;
      continue;
    }
    let lowered = '';
    for (const c of ch.toLowerCase()) if (KEPT.test(c)) lowered += c;
    if (lowered === '') lowered = ch;
    if (gap) {
      text += ' ';
      starts.push(at);
      ends.push(at);
      gap = false;
    }
    for (let k = 0; k < lowered.length; k++) {
      starts.push(at);
      ends.push(i);
    }
    text += lowered;
  }
  return { text, starts, ends };
}

interface PreparedLine {
  norm: NormalizedText;
  words: Set<string> | null;
}

// Lines are normalised once per transcript, however many quotes are looked up in it.
const prepared = new WeakMap<readonly TranscriptLine[], PreparedLine[]>();

function prepare(lines: readonly TranscriptLine[]): PreparedLine[] {
  let p = prepared.get(lines);
  if (!p || p.length !== lines.length) {
    p = lines.map((l) => ({ norm: normalizeForMatch(l.text), words: null }));
    prepared.set(lines, p);
  }
  return p;
}

function wordsOf(line: PreparedLine): Set<string> {
  line.words ??= new Set(line.norm.text.split(' ').filter((w) => w !== ''));
  return line.words;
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

  for (let i = 0; i < ready.length; i++) {
    const norm = ready[i]!.norm;
    const at = norm.text.indexOf(q);
    if (at < 0) continue;
    return around(lines, i, { start: norm.starts[at]!, end: norm.ends[at + q.length - 1]! }, 'exact');
  }

  const words = q.split(' ');
  let best = -1;
  let bestShare = 0;
  for (let i = 0; i < ready.length; i++) {
    const set = wordsOf(ready[i]!);
    let found = 0;
    for (const w of words) if (set.has(w)) found++;
    const share = found / words.length;
    if (share > bestShare) {
      bestShare = share;
      best = i;
    }
  }
  return best >= 0 && bestShare >= FUZZY_THRESHOLD ? around(lines, best, null, 'fuzzy') : NO_MATCH;
}
