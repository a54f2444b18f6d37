// Settings that follow the user to every device: the keys of `SYNCED_KEYS` live in local storage
// as usual and are mirrored, value for value, into `synced_kv`, which the engine replicates.
// Values pulled from other devices are copied back into local storage after a successful pass.
import { getDatabase, nowMs, withWriteLock, writeStatement, type ReadDatabase, type WriteDatabase } from '../db';
import { checkedSetItem, safeLocalStorage } from '../settings/safeLocalStorage';
import { SYNCED_KEYS } from '../settings/storageKeys';
import { scheduleSync, subscribeSync } from './engine';
import { KV_UPDATED_EVENT, dispatchWindowEvent } from './events';

export { KV_UPDATED_EVENT } from './events';

// The device's settings from before they were synchronised, waiting to be sent once.
const STATE_LEGACY = 'kv_legacy_keys';

function isSynced(key: string): boolean {
  return (SYNCED_KEYS as ReadonlySet<string>).has(key);
}

// Keys whose local write this page has not mirrored yet; hydration leaves them alone, or it
// would put back the value the user just replaced.
const unmirrored = new Map<string, number>();

function hold(key: string): () => void {
  unmirrored.set(key, (unmirrored.get(key) ?? 0) + 1);
  return () => {
    const n = (unmirrored.get(key) ?? 1) - 1;
    if (n <= 0) unmirrored.delete(key);
    else unmirrored.set(key, n);
  };
}

// Writes local storage at once; the mirror follows in the background. The promise settles when
// the mirror is written (or has failed; a failure is only logged). A value the row already
// holds is not written again, so re-storing an unchanged setting does not make it newer than a
// change made on another device.
export function setSyncedItem(key: string, value: string): Promise<void> {
  safeLocalStorage.setItem(key, value);
  if (!isSynced(key)) return Promise.resolve();
  const release = hold(key);
  return (async () => {
    try {
      const { rowsAffected } = await writeStatement(
        `INSERT INTO synced_kv (key, value, updated_at, deleted_at, dirty) VALUES (?, ?, ?, NULL, 1)
         ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at, deleted_at = NULL, dirty = 1
         WHERE synced_kv.value IS NOT excluded.value OR synced_kv.deleted_at IS NOT NULL`,
        [key, value, nowMs()],
      );
      if (rowsAffected > 0) scheduleSync();
    } catch (reason) {
      console.warn(`synced-kv: failed to mirror "${key}"`, reason);
    } finally {
      release();
    }
  })();
}

// Synced settings written as part of the caller's write transaction, for values that must not be
// lost quietly (large records that may not fit in local storage). Their rows are written first;
// then local storage, checked: a value that does not fit throws (so the caller's transaction
// rolls back and nothing changed). A null value removes the key. Gives the function that puts
// local storage back as it was, for a caller whose commit fails after this; after the commit the
// caller calls `scheduleSync`.
export async function storeSyncedItemsIn(db: WriteDatabase, entries: ReadonlyArray<readonly [string, string | null]>): Promise<() => void> {
  const releases = entries.map(([key]) => hold(key));
  const before = new Map<string, string | null>();
  const restore = () => {
    for (const [key, value] of before) {
      if (value === null) safeLocalStorage.removeItem(key);
      else safeLocalStorage.setItem(key, value);
    }
  };
  try {
    const now = nowMs();
    for (const [key, value] of entries) {
      if (!isSynced(key)) continue;
      await db.execute(
        `INSERT INTO synced_kv (key, value, updated_at, deleted_at, dirty) VALUES (?, ?, ?, ?, 1)
         ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at, deleted_at = excluded.deleted_at, dirty = 1
         WHERE synced_kv.value IS NOT excluded.value OR synced_kv.deleted_at IS NOT excluded.deleted_at`,
        [key, value, now, value === null ? now : null],
      );
    }
    for (const [key, value] of entries) {
      if (!before.has(key)) before.set(key, safeLocalStorage.getItem(key));
      if (value === null) safeLocalStorage.removeItem(key);
      else checkedSetItem(key, value);
    }
  } catch (reason) {
    restore();
    throw reason;
  } finally {
    for (const release of releases) release();
  }
  return restore;
}

export function removeSyncedItem(key: string): Promise<void> {
  safeLocalStorage.removeItem(key);
  if (!isSynced(key)) return Promise.resolve();
  const release = hold(key);
  return (async () => {
    try {
      const now = nowMs();
      await writeStatement(
        `INSERT INTO synced_kv (key, value, updated_at, deleted_at, dirty) VALUES (?, NULL, ?, ?, 1)
         ON CONFLICT (key) DO UPDATE SET value = NULL, updated_at = excluded.updated_at, deleted_at = excluded.deleted_at, dirty = 1`,
        [key, now, now],
      );
      scheduleSync();
    } catch (reason) {
      console.warn(`synced-kv: failed to tombstone "${key}"`, reason);
    } finally {
      release();
    }
  })();
}

// Copies the pulled values into local storage. Rows with unsent local changes are left alone,
// and only the synced keys are ever written: a row from the server cannot set any other key
// (the session, the window settings) of this device.
export async function hydrateSyncedKv(): Promise<string[]> {
  let rows: Array<{ key: string; value: string | null; deleted_at: number | null }>;
  try {
    const db = await getDatabase();
    rows = await db.select('SELECT key, value, deleted_at FROM synced_kv WHERE dirty = 0');
  } catch (reason) {
    console.warn('synced-kv: hydrate failed', reason);
    return [];
  }
  const changed: string[] = [];
  for (const r of rows) {
    if (!isSynced(r.key) || unmirrored.has(r.key)) continue;
    const local = safeLocalStorage.getItem(r.key);
    if (r.deleted_at !== null && r.deleted_at !== undefined) {
      if (local !== null) {
        safeLocalStorage.removeItem(r.key);
        changed.push(r.key);
      }
    } else if (r.value !== null && r.value !== undefined && r.value !== local) {
      safeLocalStorage.setItem(r.key, r.value);
      changed.push(r.key);
    }
  }
  if (changed.length > 0) dispatchWindowEvent(KV_UPDATED_EVENT, { keys: changed });
  return changed;
}

async function readLegacyKeys(db: ReadDatabase): Promise<string[] | null> {
  const [row] = await db.select<{ value: string | null }>('SELECT value FROM sync_state WHERE key = ?', [STATE_LEGACY]);
  if (!row) return null;
  try {
    const keys: unknown = JSON.parse(row.value ?? '[]');
    return Array.isArray(keys) ? keys.filter((k): k is string => typeof k === 'string') : [];
  } catch {
    return [];
  }
}

// The first time the synced settings start on this device, the synced keys that already hold a
// value without a row were set before synchronisation existed here: those, and only those, are
// the user's own values to back-fill. A value some code stores later without `setSyncedItem`
// (a default, say) is never sent.
async function recordLegacyKeys(heldAtStart: readonly string[]): Promise<void> {
  await withWriteLock(async (db) => {
    if ((await readLegacyKeys(db)) !== null) return;
    const rows = await db.select<{ key: string }>('SELECT key FROM synced_kv');
    const present = new Set(rows.map((r) => r.key));
    const keys = heldAtStart.filter((k) => !present.has(k));
    await db.execute('INSERT OR IGNORE INTO sync_state (key, value) VALUES (?, ?)', [STATE_LEGACY, JSON.stringify(keys)]);
  });
}

// Sends the device's settings from before synchronisation existed here. Called only after a
// successful pass, so that the user's settings already on the server are in `synced_kv` and win.
export async function backfillSyncedKv(): Promise<number> {
  let db: ReadDatabase;
  let keys: string[] | null;
  let present: Set<string>;
  try {
    db = await getDatabase();
    keys = await readLegacyKeys(db);
    present = new Set((await db.select<{ key: string }>('SELECT key FROM synced_kv')).map((r) => r.key));
  } catch (reason) {
    console.warn('synced-kv: backfill query failed', reason);
    return 0;
  }
  if (!keys || keys.length === 0) return 0;
  let inserted = 0;
  for (const key of keys) {
    const value = safeLocalStorage.getItem(key);
    if (present.has(key) || value === null) continue;
    try {
      const r = await writeStatement('INSERT INTO synced_kv (key, value, updated_at, deleted_at, dirty) VALUES (?, ?, ?, NULL, 1) ON CONFLICT (key) DO NOTHING', [
        key,
        value,
        nowMs(),
      ]);
      inserted += r.rowsAffected;
    } catch (reason) {
      console.warn(`synced-kv: backfill failed for "${key}"`, reason);
    }
  }
  try {
    await writeStatement('UPDATE sync_state SET value = ? WHERE key = ?', ['[]', STATE_LEGACY]);
  } catch (reason) {
    console.warn('synced-kv: backfill query failed', reason);
  }
  if (inserted > 0) scheduleSync();
  return inserted;
}

let started = false;

// Once per page: hydrate now, then again after every successful pass with a new time; the
// first such pass also back-fills.
export function startSyncedKv(): void {
  if (started) return;
  started = true;
  // Read now, before anything else of the page has stored a value.
  const held = [...SYNCED_KEYS].filter((k) => safeLocalStorage.getItem(k) !== null);
  void recordLegacyKeys(held)
    .catch((reason: unknown) => console.warn('synced-kv: backfill query failed', reason))
    .then(() => hydrateSyncedKv());
  let lastSeen: number | null = null;
  let backfilled = false;
  subscribeSync((s) => {
    if (s.status !== 'success' || s.lastSyncedAt === lastSeen) return;
    lastSeen = s.lastSyncedAt;
    void hydrateSyncedKv().then(async () => {
      if (backfilled) return;
      backfilled = true;
      await backfillSyncedKv();
    });
  });
}

// Calls `callback` when synced settings changed under the page: pulled values (the event's keys,
// or all when it names none) and, from other windows, local-storage changes of watched keys.
export function onSyncedKeys(keys: readonly string[], callback: () => void): () => void {
  if (typeof window === 'undefined') return () => {};
  const onUpdated = (e: Event) => {
    const changed = (e as CustomEvent<{ keys?: unknown } | null>).detail?.keys;
    if (!Array.isArray(changed) || changed.some((k) => keys.includes(k as string))) callback();
  };
  const onStorage = (e: StorageEvent) => {
    if (e.key === null || keys.includes(e.key)) callback();
  };
  window.addEventListener(KV_UPDATED_EVENT, onUpdated);
  window.addEventListener('storage', onStorage);
  return () => {
    window.removeEventListener(KV_UPDATED_EVENT, onUpdated);
    window.removeEventListener('storage', onStorage);
  };
}
