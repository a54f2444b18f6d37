import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { addToast, buildToast, readToast, toast, TOAST_EVENT, type ToastRecord } from './toast';
import { Toaster } from './Toaster';

const rec = (id: number): ToastRecord => ({ id, title: `t${id}`, variant: 'success', duration: 3200 });

describe('toast records', () => {
  it('count up from the previous id with the defaults', () => {
    const a = buildToast('Saved');
    const b = buildToast('Failed', { variant: 'error', description: 'disk full', duration: 0 });
    expect(b.id).toBe(a.id + 1);
    expect(a).toEqual({ id: a.id, title: 'Saved', variant: 'success', duration: 3200 });
    expect(b).toEqual({ id: b.id, title: 'Failed', variant: 'error', description: 'disk full', duration: 0 });
  });

  it.each([
    [[], 1, [1]],
    [[1, 2, 3], 4, [1, 2, 3, 4]],
    [[1, 2, 3, 4], 5, [2, 3, 4, 5]],
    [[7, 8, 9, 10], 11, [8, 9, 10, 11]],
  ])('%j plus %i keeps %j', (before, next, after) => {
    expect(addToast(before.map(rec), rec(next)).map((t) => t.id)).toEqual(after);
  });

  it.each([
    [null, null],
    [{ title: 'no id' }, null],
    [{ id: '3', title: 'text id' }, null],
    [{ id: Number.NaN }, null],
    [
      { id: 3, title: 'x', variant: 'weird', duration: -1 },
      { id: 3, title: 'x', variant: 'success', duration: 3200 },
    ],
  ])('reads %j as %j', (detail, expected) => {
    expect(readToast(detail)).toEqual(expected);
  });
});

describe('Toaster', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const shown = () => Array.from(screen.getByTestId('toaster').querySelectorAll('li strong'), (s) => s.textContent);

  it('shows the newest four and lets each go after its duration', () => {
    render(<Toaster />);
    act(() => {
      for (const n of [1, 2, 3, 4]) toast(`n${n}`, { duration: 1000 * n });
    });
    expect(shown()).toEqual(['n1', 'n2', 'n3', 'n4']);
    act(() => toast('n5', { duration: 0 }));
    expect(shown()).toEqual(['n2', 'n3', 'n4', 'n5']);
    act(() => vi.advanceTimersByTime(2000));
    expect(shown()).toEqual(['n3', 'n4', 'n5']);
    act(() => vi.advanceTimersByTime(60_000));
    // A duration of 0 stays until closed.
    expect(shown()).toEqual(['n5']);
    act(() => screen.getByRole('button', { name: 'Close' }).click());
    expect(shown()).toEqual([]);
  });

  it('ignores events that are not toasts', () => {
    render(<Toaster />);
    act(() => {
      window.dispatchEvent(new CustomEvent(TOAST_EVENT, { detail: { title: 'no id' } }));
      window.dispatchEvent(new Event(TOAST_EVENT));
    });
    expect(shown()).toEqual([]);
  });
});
