import { describe, expect, it } from 'vitest';
import { clickThroughLine, deleteConfirmed, syncLine, type SyncView } from './settingsText';

describe('the settings page texts', () => {
  it('turns click-through on from transparency 95 up', () => {
    const on = 'Click-through enabled. Clicks now pass through the transcript window.';
    const off = 'Slide further right to make the transcript window click-through too.';
    expect([0, 50, 94, 95, 96, 100].map(clickThroughLine)).toEqual([off, off, off, on, on, on]);
  });

  it('confirms the deletion only for the word as it is asked for', () => {
    const typed = ['DELETE', 'delete', 'Delete', ' DELETE', 'DELETE ', 'DELET', ''];
    expect(typed.map(deleteConfirmed)).toEqual([true, false, false, false, false, false, false]);
  });

  it('follows the synchronisation engine', () => {
    const now = Date.UTC(2025, 0, 1, 12, 0, 0);
    const view = (v: Partial<SyncView>): SyncView => ({ status: 'idle', lastSyncedAt: null, error: null, ...v });
    const cases: Array<[SyncView, boolean, string, string | null]> = [
      [view({ status: 'success', lastSyncedAt: now }), false, 'Sign in to back up and sync your data', null],
      [view({ status: 'offline' }), true, 'Sign in to back up and sync your data', null],
      [view({}), true, 'Not synced yet', null],
      [view({ status: 'syncing', lastSyncedAt: now - 60_000 }), true, 'Syncing…', null],
      [view({ status: 'error', error: 'Sync error 503: down', lastSyncedAt: now }), true, 'Sync failed, will retry automatically', 'Sync error 503: down'],
      [view({ status: 'success', lastSyncedAt: now - 5 * 60_000 }), true, 'Last synced 5 minutes ago', null],
      [view({ status: 'success', lastSyncedAt: now - 2_000 }), true, 'Last synced a few seconds ago', null],
    ];
    for (const [v, signedIn, text, detail] of cases) expect(syncLine(v, signedIn, now)).toEqual({ text, detail });
  });
});
