// Follows the spoken words in the displayed text: each chunk about to be spoken is found in the
// text after the previous one, and the progress within the chunk picks the word to highlight.

export interface WordSpan {
  start: number;
  end: number;
}

export class SpokenWordFollower {
  private text = '';
  private searchFrom = 0;
  private words: WordSpan[] = [];
  private current: WordSpan | null = null;

  constructor(text = '') {
    this.text = text;
  }

  // The displayed text grew (a question still streaming) or changed.
  setText(text: string): void {
    this.text = text;
    if (this.searchFrom > text.length) this.searchFrom = 0;
  }

  get highlight(): WordSpan | null {
    return this.current;
  }

  // A chunk is about to be spoken: its first word is highlighted.
  phrase(chunk: string): WordSpan | null {
    const needle = chunk.trim();
    this.words = [];
    this.current = null;
    if (!needle) return null;
    let at = this.text.indexOf(needle, this.searchFrom);
    if (at < 0) at = this.text.indexOf(needle);
    if (at < 0) return null;
    this.searchFrom = at + needle.length;
    for (const m of needle.matchAll(/\S+/g)) this.words.push({ start: at + m.index, end: at + m.index + m[0].length });
    this.current = this.words[0] ?? null;
    return this.current;
  }

  // Progress 0..1 within the chunk: the word at that share of the chunk's words.
  progress(fraction: number): WordSpan | null {
    if (this.words.length === 0) return this.current;
    const p = Number.isFinite(fraction) ? Math.max(0, fraction) : 0;
    const index = Math.min(this.words.length - 1, Math.floor(p * this.words.length));
    this.current = this.words[index]!;
    return this.current;
  }

  clear(): void {
    this.searchFrom = 0;
    this.words = [];
    this.current = null;
  }
}
