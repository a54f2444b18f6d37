// The texts of the settings page that follow from a setting's value.
import dayjs from 'dayjs';
import relativeTime from 'dayjs/plugin/relativeTime';

dayjs.extend(relativeTime);

// Below this opacity the overlay lets clicks through everywhere but its controls.
export const CLICK_THROUGH_OPACITY = 0.05;

export function clickThroughLine(transparency: number): string {
  return (100 - transparency) / 100 <= CLICK_THROUGH_OPACITY
    ? 'Click-through enabled. Clicks now pass through the transcript window.'
    : 'Slide further right to make the transcript window click-through too.';
}

export type SyncPhase = 'idle' | 'offline' | 'syncing' | 'success' | 'error';

export interface SyncView {
  status: SyncPhase;
  lastSyncedAt: number | null;
  error: string | null;
}

// What the synchronisation card says: a headline and, after a failure, the failure's text.
export function syncLine(view: SyncView, signedIn: boolean, now: number = Date.now()): { text: string; detail: string | null } {
  if (!signedIn || view.status === 'offline') return { text: 'Sign in to back up and sync your data', detail: null };
  if (view.status === 'syncing') return { text: 'Syncing…', detail: null };
  if (view.status === 'error') return { text: 'Sync failed, will retry automatically', detail: view.error };
  if (view.lastSyncedAt !== null) return { text: `Last synced ${dayjs(view.lastSyncedAt).from(now)}`, detail: null };
  return { text: 'Not synced yet', detail: null };
}

// The typed confirmation of the account deletion: the word exactly, in capitals.
export const DELETE_WORD = 'DELETE';
export const deleteConfirmed = (typed: string) => typed === DELETE_WORD;
