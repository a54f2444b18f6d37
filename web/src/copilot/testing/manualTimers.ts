// Timers that run only when a test moves the clock: `advance(ms)` fires, in order, every timer
// that falls due, including those the fired ones set.
import type { Timers } from '../engine/timers';

interface Pending {
  at: number;
  seq: number;
  fn: () => void;
}

export class ManualTimers implements Timers {
  private clock = 0;
  private seq = 0;
  private readonly pending = new Map<number, Pending>();

  now = (): number => this.clock;

  set = (fn: () => void, ms: number): unknown => {
    const id = ++this.seq;
    this.pending.set(id, { at: this.clock + Math.max(0, ms), seq: id, fn });
    return id;
  };

  clear = (handle: unknown): void => {
    this.pending.delete(handle as number);
  };

  // The number of timers still waiting.
  get count(): number {
    return this.pending.size;
  }

  advance(ms: number): void {
    const end = this.clock + ms;
    for (;;) {
      let next: [number, Pending] | undefined;
      for (const entry of this.pending) {
        if (entry[1].at > end) continue;
        if (!next || entry[1].at < next[1].at || (entry[1].at === next[1].at && entry[1].seq < next[1].seq)) next = entry;
      }
      if (!next) break;
      this.pending.delete(next[0]);
      this.clock = next[1].at;
      next[1].fn();
    }
    this.clock = end;
  }
}
