// Groups the short transcript fragments of the other side (one per speech segment) into
// conversational turns: a turn closes when the speaker changes, when it grows too long, or when
// a pause follows (shorter after a finished sentence).

export type TurnReason = 'speaker-change' | 'cap' | 'sentence' | 'gap' | 'flush';

export interface LiveTurn {
  text: string;
  speaker?: string;
  parts: number;
  startedAt: number;
  endedAt: number;
  reason: TurnReason;
}

export interface TurnFragment {
  text: string;
  speaker?: string;
  at: number;
}

export const TURN_DEFAULTS = { gapMs: 1100, sentenceGapMs: 700, maxChars: 700, maxMs: 20000 } as const;

export interface TurnAggregatorOptions {
  gapMs?: number;
  sentenceGapMs?: number;
  maxChars?: number;
  maxMs?: number;
  now?: () => number;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

// The trimmed text ends with ".", "!" or "?", optionally followed by one closing character.
export function endsSentence(text: string): boolean {
  return /[.!?]["')\]]?$/.test(text.trim());
}

const NO_BLANK_AFTER = ['-', '–', '—', '(', '"', "'", '['];
const NO_BLANK_BEFORE = [',', '.', ';', ':', '!', '?', ')', ']', "'", '"'];

// Joins fragments left to right, with one blank between them unless punctuation glues them.
export function joinFragments(texts: readonly string[]): string {
  let out = '';
  for (const raw of texts) {
    const piece = raw.trim();
    if (piece === '') continue;
    if (out === '') {
      out = piece;
      continue;
    }
    const glued = NO_BLANK_AFTER.some((c) => out.endsWith(c)) || NO_BLANK_BEFORE.some((c) => piece.startsWith(c));
    out += glued ? piece : ` ${piece}`;
  }
  return out;
}

export class TurnAggregator {
  private readonly onTurn: (turn: LiveTurn) => void;
  private readonly gapMs: number;
  private readonly sentenceGapMs: number;
  private readonly maxChars: number;
  private readonly maxMs: number;
  private readonly now: () => number;
  private readonly setTimer: (fn: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;

  private parts: string[] = [];
  private speaker: string | undefined;
  private startedAt = 0;
  private lastAt = 0;
  private timer: unknown = null;
  private disposed = false;
  // A fragment is on its way (speech already heard is being transcribed); the pause timer
  // that ran out meanwhile, and why.
  private held = false;
  private expired: TurnReason | null = null;

  constructor(onTurn: (turn: LiveTurn) => void, options: TurnAggregatorOptions = {}) {
    this.onTurn = onTurn;
    this.gapMs = options.gapMs ?? TURN_DEFAULTS.gapMs;
    this.sentenceGapMs = options.sentenceGapMs ?? TURN_DEFAULTS.sentenceGapMs;
    this.maxChars = options.maxChars ?? TURN_DEFAULTS.maxChars;
    this.maxMs = options.maxMs ?? TURN_DEFAULTS.maxMs;
    this.now = options.now ?? (() => Date.now());
    this.setTimer = options.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.clearTimer = options.clearTimer ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  }

  get pending(): boolean {
    return this.parts.length > 0;
  }

  get pendingText(): string {
    return joinFragments(this.parts);
  }

  get pendingSpeaker(): string | undefined {
    return this.speaker;
  }

  add(fragment: TurnFragment): void {
    if (this.disposed) return;
    const text = fragment.text.trim();
    if (text === '') return;
    if (this.parts.length > 0 && this.speaker && fragment.speaker && this.speaker !== fragment.speaker) {
      this.emit('speaker-change');
    }
    if (this.parts.length === 0) {
      this.startedAt = fragment.at;
      this.speaker = fragment.speaker;
    } else if (this.speaker === undefined) {
      this.speaker = fragment.speaker;
    }
    this.parts.push(text);
    this.lastAt = fragment.at;
    this.cancelTimer();
    if (this.pendingText.length >= this.maxChars || this.lastAt - this.startedAt >= this.maxMs) {
      this.emit('cap');
      return;
    }
    const sentence = endsSentence(text);
    this.timer = this.setTimer(
      () => {
        this.timer = null;
        this.expire(sentence ? 'sentence' : 'gap');
      },
      sentence ? this.sentenceGapMs : this.gapMs,
    );
  }

  // While on, a fragment is on its way: its speech was heard before the pause ran out, so the
  // pause did not happen, however long its transcription takes. A turn whose timer runs out
  // meanwhile waits for it (or for the hold to end), at most until maxMs after its start.
  hold(on: boolean): void {
    if (this.held === on) return;
    this.held = on;
    if (!on && this.expired) this.emit(this.expired);
  }

  private expire(reason: TurnReason): void {
    if (!this.held) {
      this.emit(reason);
      return;
    }
    this.expired = reason;
    this.timer = this.setTimer(
      () => {
        this.timer = null;
        this.emit(reason);
      },
      Math.max(0, this.startedAt + this.maxMs - this.now()),
    );
  }

  flush(reason: TurnReason = 'flush'): void {
    this.cancelTimer();
    this.emit(reason);
  }

  reset(): void {
    this.cancelTimer();
    this.clear();
  }

  dispose(): void {
    this.reset();
    this.disposed = true;
  }

  private cancelTimer(): void {
    if (this.timer !== null) {
      this.clearTimer(this.timer);
      this.timer = null;
    }
    this.expired = null;
  }

  private clear(): void {
    this.parts = [];
    this.speaker = undefined;
    this.startedAt = 0;
    this.lastAt = 0;
  }

  private emit(reason: TurnReason): void {
    if (this.parts.length === 0) return;
    const turn: LiveTurn = {
      text: this.pendingText,
      parts: this.parts.length,
      startedAt: this.startedAt,
      endedAt: this.lastAt || this.now(),
      reason,
    };
    if (this.speaker !== undefined) turn.speaker = this.speaker;
    this.cancelTimer();
    this.clear();
    // State is clear before the callback: a fragment it adds starts a new turn.
    this.onTurn(turn);
  }
}
