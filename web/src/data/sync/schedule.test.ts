// @vitest-environment jsdom
// When the engine runs: its schedule, the debounce of requested passes, and the status it reports.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { newDevice, openPage, type TestPage } from '../testing/page';
import type { SyncStatus } from './engine';

let page: TestPage;

beforeEach(async () => {
  page = await openPage({ device: newDevice('timers') });
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  page.close();
});

// Signed out, a pass ends at once in "offline": each pass shows as one status change.
function passes(): SyncStatus[] {
  const seen: SyncStatus[] = [];
  page.data.subscribeSync((s) => seen.push(s));
  seen.length = 0;
  return seen;
}

async function advance(ms: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
}

describe('the schedule', () => {
  it.each([
    ['the window gains focus', 'focus', 1500],
    ['the network comes back', 'online', 1000],
  ])('asks for a pass when %s', async (_case, event, delay) => {
    const seen = passes();
    const stop = page.data.startSyncManager();
    window.dispatchEvent(new Event(event));
    await advance(delay - 1);
    expect(seen).toEqual([]);
    await advance(1);
    await vi.waitFor(() => expect(seen.map((s) => s.status)).toEqual(['offline']));
    stop();
  });

  it('runs the timed passes only while signed in, and starts once', async () => {
    const seen = passes();
    const stop = page.data.startSyncManager();
    expect(page.data.startSyncManager()).toBe(stop);
    await advance(3000 + 45000 * 2);
    expect(seen).toEqual([]);

    // Signed in (a token is held): a pass 3 s after the start, then every 45 s.
    const client = await import('../../backend/client');
    client.setCachedToken('a-token');
    stop();
    const again = page.data.startSyncManager();
    await advance(2999);
    expect(seen).toEqual([]);
    await advance(1);
    await vi.waitFor(() => expect(seen).toHaveLength(1));
    // That pass found no stored session and dropped the token; hold one again.
    client.setCachedToken('a-token');
    await advance(45000);
    await vi.waitFor(() => expect(seen).toHaveLength(2));
    client.setCachedToken(null);
    again();
    seen.length = 0;
    window.dispatchEvent(new Event('focus'));
    await advance(5000);
    expect(seen).toEqual([]);
    expect(page.data.startSyncManager()).not.toBe(again);
  });

  it('runs one pass a delay after the last request', async () => {
    const seen = passes();
    page.data.scheduleSync(1000);
    await advance(800);
    page.data.scheduleSync(1000);
    await advance(800);
    expect(seen).toEqual([]);
    await advance(200);
    await vi.waitFor(() => expect(seen).toHaveLength(1));
    await advance(5000);
    expect(seen).toHaveLength(1);
  });
});

describe('the status', () => {
  it('starts idle, merges changes and goes to the window as "tavelin-sync"', async () => {
    expect(page.data.getSyncStatus()).toEqual({ status: 'idle', lastSyncedAt: null, error: null });
    const events: unknown[] = [];
    window.addEventListener('tavelin-sync', (e) => events.push((e as CustomEvent).detail));
    const first = vi.fn();
    const unsubscribe = page.data.subscribeSync(first);
    expect(first).toHaveBeenCalledWith({ status: 'idle', lastSyncedAt: null, error: null });
    await page.run((d) => d.runSync());
    expect(first).toHaveBeenLastCalledWith({ status: 'offline', lastSyncedAt: null, error: null });
    expect(events).toEqual([{ status: 'offline', lastSyncedAt: null, error: null }]);
    unsubscribe();
    await page.run((d) => d.runSync());
    expect(first).toHaveBeenCalledTimes(2);
  });
});
