// Settings mirrored to the hosted backend: written to local storage at once, then copied into the
// `synced_kv` table (marked dirty) for the synchronisation engine, which is asked for a pass.
import { execute } from '../db';
import { safeLocalStorage } from './safeLocalStorage';

let scheduleSync: (delayMs: number) => void = () => {};

// The synchronisation engine registers how it wants to be woken after a write.
export function setSyncScheduler(fn: (delayMs: number) => void): void {
  scheduleSync = fn;
}

const UPSERT = `INSERT INTO synced_kv (key, value, updated_at, deleted_at, dirty) VALUES (?, ?, ?, NULL, 1)
  ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at, deleted_at = NULL, dirty = 1`;

// Resolves once the mirror is written (or has failed, which only warns): callers need not wait.
export function setSyncedItem(key: string, value: string, now: () => number = Date.now): Promise<void> {
  safeLocalStorage.setItem(key, value);
  return execute(UPSERT, [key, value, now()]).then(
    () => scheduleSync(1500),
    (error: string) => console.warn(`synced-kv: failed to mirror "${key}"`, error),
  );
}
