// How a fast stream reaches the screen: the first piece at once, then at most one update per
// interval with the newest text, and nothing kept back at the end.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LiveUpdates } from './liveUpdates';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('live updates of a streamed answer', () => {
  it('shows the first piece at once and the newest of a burst once the interval is over', () => {
    const shown: string[] = [];
    const live = new LiveUpdates(50, () => Date.now());
    let text = '';
    for (const piece of ['A', 'b', 'c', 'd']) {
      text += piece;
      const t = text;
      live.show(() => shown.push(t));
      vi.advanceTimersByTime(10);
    }
    expect(shown).toEqual(['A']);
    vi.advanceTimersByTime(10);
    expect(shown).toEqual(['A', 'Abcd']);
    // A piece after a quiet interval shows at once again.
    vi.advanceTimersByTime(100);
    live.show(() => shown.push('Abcde'));
    expect(shown).toEqual(['A', 'Abcd', 'Abcde']);
  });

  it('shows what is kept when the stream ends, and drops it when the stream is cut off', () => {
    const shown: string[] = [];
    const live = new LiveUpdates(50, () => Date.now());
    live.show(() => shown.push('one'));
    live.show(() => shown.push('one two'));
    live.flush();
    expect(shown).toEqual(['one', 'one two']);
    vi.advanceTimersByTime(100);
    expect(shown).toEqual(['one', 'one two']);

    live.show(() => shown.push('three'));
    live.show(() => shown.push('three four'));
    live.cancel();
    vi.advanceTimersByTime(100);
    expect(shown).toEqual(['one', 'one two', 'three']);
  });
});
