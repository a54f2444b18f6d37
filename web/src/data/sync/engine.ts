// The synchronisation engine: replicates the local tables with the signed-in user's copy on the
// hosted backend, last writer by clock wins per row, deletions as tombstones.
//
// Each window runs its own engine over the one database. A pass sends the dirty rows, then
// writes what the server sent and acknowledges what it took in one transaction with
// `_sync_meta.applying` = 1 (so the triggers neither restamp nor re-dirty those writes). The
// page's own writes wait for that transaction on the page's write lock; other windows wait on
// the database's busy time-out and never see applying = 1.
import { backendSync, getSession, isManagedModeEnabled } from '../../backend';
import {
  chunks,
  getDatabase,
  isConstraintError,
  notifyLocalDataWiped,
  nowMs,
  withWriteLock,
  writeTransaction,
  type Database,
} from '../db';
import { safeLocalStorage } from '../settings/safeLocalStorage';
import { ADAPTERS, ackSql, adapterNamed, checkRow, dirtyRowsSql, sentIdentity, upsertSql, type Adapter, type AdapterName, type CheckedRow, type WireRow } from './adapters';
import { KV_UPDATED_EVENT, SYNC_EVENT, dispatchWindowEvent } from './events';
import { PER_USER_KEYS } from './perUserKeys';

export const REPULL_VERSION = 2;
export const MAX_PASSES = 100;
export const TOMBSTONE_TTL_MS = 720 * 60 * 60 * 1000;
export const DEFAULT_SYNC_DELAY_MS = 4000;

// Keys of `sync_state`.
const STATE_USER = 'user_id';
const STATE_CURSOR = 'cursor';
const STATE_REPULL = 'repull_version';
// Received rows that could not be stored yet because their parent row had not arrived.
const STATE_PENDING = 'pending_rows';
// Unsent rows of a user whose local data was wiped when another user signed in, sent when that
// user signs in again.
const STASH_PREFIX = 'stash:';
const PENDING_LIMIT = 20000;
// Kept by the synced settings: the device's settings from before synchronisation, to back-fill.
const STATE_LEGACY_SETTINGS = 'kv_legacy_keys';

// Rows applied per transaction: keeps each write short, so other windows never wait long.
const APPLY_CHUNK = 500;
const UPSERT_BATCH = 50;
const ACK_BATCH = 400;

export type SyncState = 'idle' | 'offline' | 'syncing' | 'success' | 'error';

export interface SyncStatus {
  status: SyncState;
  lastSyncedAt: number | null;
  error: string | null;
}

let status: SyncStatus = { status: 'idle', lastSyncedAt: null, error: null };
const listeners = new Set<(s: SyncStatus) => void>();

function setStatus(patch: Partial<SyncStatus>): void {
  status = { ...status, ...patch };
  const snapshot = { ...status };
  for (const l of [...listeners]) {
    try {
      l(snapshot);
    } catch (reason) {
      console.warn('sync: status listener failed:', reason);
    }
  }
  dispatchWindowEvent(SYNC_EVENT, snapshot);
}

export function getSyncStatus(): SyncStatus {
  return { ...status };
}

// Calls `listener` at once with the current status and then on every change.
export function subscribeSync(listener: (s: SyncStatus) => void): () => void {
  listeners.add(listener);
  listener({ ...status });
  return () => {
    listeners.delete(listener);
  };
}

function message(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return typeof reason === 'string' ? reason : String(reason);
}

// --- sync_state ------------------------------------------------------------------------------

async function readState(db: Database, key: string): Promise<string | null> {
  const [row] = await db.select<{ value: string | null }>('SELECT value FROM sync_state WHERE key = ?', [key]);
  return row?.value ?? null;
}

async function writeState(db: Database, key: string, value: string | null): Promise<void> {
  if (value === null) await db.execute('DELETE FROM sync_state WHERE key = ?', [key]);
  else {
    await db.execute('INSERT INTO sync_state (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value', [
      key,
      value,
    ]);
  }
}

// Text this engine wrote itself; unreadable text (a file edited by hand) reads as nothing.
function parsed<T>(text: string | null, fallback: T): T {
  if (!text) return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

function decimal(text: string | null): number {
  const n = text === null ? 0 : Number(text);
  return Number.isFinite(n) ? n : 0;
}

// --- wipe, purge, re-pull --------------------------------------------------------------------

interface PendingRow {
  adapter: AdapterName;
  row: WireRow;
}

async function dirtyRows(db: Database): Promise<Record<string, WireRow[]>> {
  const changes: Record<string, WireRow[]> = {};
  for (const a of ADAPTERS) {
    const rows = await db.select<WireRow>(dirtyRowsSql(a));
    if (rows.length > 0) changes[a.name] = rows;
  }
  return changes;
}

async function setApplying(db: Database, on: boolean): Promise<void> {
  await db.execute('UPDATE _sync_meta SET applying = ? WHERE id = 1', [on ? 1 : 0]);
}

// Deletes the rows of the five tables inside the caller's transaction. The unsent rows of
// `previousUser` are kept aside first, so a user switch made without signing out (a support
// session, a failed pre-sign-out sync) loses nothing.
async function wipeTables(db: Database, previousUser: string | null): Promise<void> {
  if (previousUser) {
    const unsent = await dirtyRows(db);
    if (Object.keys(unsent).length > 0) {
      const key = STASH_PREFIX + previousUser;
      const merged = mergeChanges(parsed<Record<string, WireRow[]>>(await readState(db, key), {}), unsent);
      await writeState(db, key, JSON.stringify(merged));
    }
  }
  await setApplying(db, true);
  try {
    for (const a of ADAPTERS) await db.execute(`DELETE FROM ${a.table}`);
  } finally {
    await setApplying(db, false);
  }
  await writeState(db, STATE_PENDING, null);
  // The settings that were waiting to be back-filled were the previous user's.
  await writeState(db, STATE_LEGACY_SETTINGS, '[]');
}

function removePerUserKeys(): string[] {
  const removed: string[] = [];
  for (const key of PER_USER_KEYS) {
    if (safeLocalStorage.getItem(key) !== null) removed.push(key);
    safeLocalStorage.removeItem(key);
  }
  return removed;
}

function afterWipe(): void {
  const keys = removePerUserKeys();
  notifyLocalDataWiped();
  dispatchWindowEvent(KV_UPDATED_EVENT, { keys });
}

// Deletes the local user data (the five tables and every per-user setting) and forgets whose it
// was, so the next sign-in starts from the server's copy. Used when a support session ends.
export async function clearLocalUserData(): Promise<void> {
  await writeTransaction(async (db) => {
    const owner = await readState(db, STATE_USER);
    await wipeTables(db, owner);
    await writeState(db, STATE_USER, null);
    await writeState(db, STATE_CURSOR, null);
  });
  afterWipe();
}

// Removes tombstones that are older than 30 days and already sent. A conversation goes only
// once none of its messages is left (a live or unsent message would go with it otherwise).
export async function purgeTombstones(): Promise<void> {
  const db = await getDatabase();
  const cutoff = nowMs() - TOMBSTONE_TTL_MS;
  const statements = [
    'DELETE FROM messages WHERE deleted_at IS NOT NULL AND deleted_at < ? AND dirty = 0',
    `DELETE FROM conversations WHERE deleted_at IS NOT NULL AND deleted_at < ? AND dirty = 0
       AND NOT EXISTS (SELECT 1 FROM messages WHERE messages.conversation_id = conversations.id)`,
    'DELETE FROM memories WHERE deleted_at IS NOT NULL AND deleted_at < ? AND dirty = 0',
    'DELETE FROM system_prompts WHERE deleted_at IS NOT NULL AND deleted_at < ? AND dirty = 0',
  ];
  for (const sql of statements) {
    await withWriteLock(() => db.execute(sql, [cutoff])).catch(() => {});
  }
}

async function maybeForceRepull(): Promise<void> {
  await writeTransaction(async (db) => {
    if (decimal(await readState(db, STATE_REPULL)) >= REPULL_VERSION) return;
    await writeState(db, STATE_CURSOR, '0');
    await writeState(db, STATE_REPULL, String(REPULL_VERSION));
  });
}

// --- one pass --------------------------------------------------------------------------------

function mergeChanges(a: Record<string, WireRow[]>, b: Record<string, WireRow[]>): Record<string, WireRow[]> {
  const out: Record<string, WireRow[]> = {};
  for (const adapter of ADAPTERS) {
    const rows = [...(a[adapter.name] ?? []), ...(b[adapter.name] ?? [])];
    if (rows.length > 0) out[adapter.name] = rows;
  }
  return out;
}

interface SyncResponse {
  changes: Record<string, unknown[]>;
  serverTimestamp: number;
  complete: boolean;
}

function readResponse(body: unknown): SyncResponse {
  const r = (body && typeof body === 'object' ? body : {}) as Record<string, unknown>;
  if (typeof r.serverTimestamp !== 'number' || !Number.isFinite(r.serverTimestamp)) {
    throw new Error('Backend sync error: the response has no numeric serverTimestamp');
  }
  const changes: Record<string, unknown[]> = {};
  if (r.changes && typeof r.changes === 'object' && !Array.isArray(r.changes)) {
    for (const [name, rows] of Object.entries(r.changes as Record<string, unknown>)) {
      if (adapterNamed(name) && Array.isArray(rows)) changes[name] = rows;
    }
  }
  return { changes, serverTimestamp: r.serverTimestamp, complete: r.complete !== false };
}

type Outcome = 'stored' | 'orphan' | 'invalid';

function isForeignKeyError(reason: unknown): boolean {
  return /FOREIGN KEY constraint failed/i.test(message(reason));
}

async function upsertOne(db: Database, a: Adapter, row: CheckedRow): Promise<Outcome> {
  const { sql, values } = upsertSql(a, [row]);
  try {
    await db.execute(sql, values);
    return 'stored';
  } catch (reason) {
    if (isForeignKeyError(reason)) return 'orphan';
    if (isConstraintError(reason)) {
      console.warn(`sync: dropped ${a.name} row ${row.key}:`, message(reason));
      return 'invalid';
    }
    throw reason;
  }
}

// Stores received rows of one adapter; gives the rows whose parent is missing.
async function applyRows(db: Database, a: Adapter, rows: readonly unknown[]): Promise<PendingRow[]> {
  const checked: Array<{ raw: WireRow; row: CheckedRow }> = [];
  for (const raw of rows) {
    const row = checkRow(a, raw);
    if (typeof row === 'string') {
      const id = raw && typeof raw === 'object' ? (raw as WireRow).id : undefined;
      console.warn(`sync: dropped ${a.name} row ${String(id)}: ${row}`);
      continue;
    }
    checked.push({ raw: raw as WireRow, row });
  }
  const orphans: PendingRow[] = [];
  for (const part of chunks(checked, UPSERT_BATCH)) {
    const { sql, values } = upsertSql(
      a,
      part.map((p) => p.row),
    );
    try {
      await db.execute(sql, values);
      continue;
    } catch (reason) {
      if (!isConstraintError(reason)) throw reason;
    }
    // One row of the batch broke a constraint: store them one by one to find it.
    for (const p of part) {
      if ((await upsertOne(db, a, p.row)) === 'orphan') orphans.push({ adapter: a.name, row: p.raw });
    }
  }
  return orphans;
}

async function applyPending(db: Database, pending: readonly PendingRow[]): Promise<PendingRow[]> {
  const still: PendingRow[] = [];
  for (const p of pending) {
    const a = adapterNamed(p.adapter);
    if (!a) continue;
    const row = checkRow(a, p.row);
    if (typeof row === 'string') continue;
    if ((await upsertOne(db, a, row)) === 'orphan') still.push(p);
  }
  return still;
}

async function acknowledge(db: Database, sent: Record<string, WireRow[]>): Promise<void> {
  for (const a of ADAPTERS) {
    const ids = (sent[a.name] ?? []).map((r) => sentIdentity(a, r)).filter((x): x is { key: string; clock: number } => x !== null);
    for (const part of chunks(ids, ACK_BATCH)) {
      const { sql, values } = ackSql(a, part);
      await db.execute(sql, values);
    }
  }
}

// One exchange with the server. True when the server has more waiting.
export async function syncOnce(): Promise<boolean> {
  const session = await getSession();
  const userId = session?.user?.id;
  if (!userId) return false;

  // What to send, read under the write lock so that no half-done save of this page is seen.
  const prepared = await writeTransaction(async (db) => {
    const storedUser = await readState(db, STATE_USER);
    const sameUser = storedUser === null || storedUser === userId;
    let since = sameUser ? decimal(await readState(db, STATE_CURSOR)) : 0;
    let changes: Record<string, WireRow[]> = {};
    let switched = false;
    if (!sameUser) {
      // Another user's data is on this device: it goes, and this user's copy comes from 0.
      await wipeTables(db, storedUser);
      // The device is this user's from now on, whether or not this exchange succeeds: what they
      // write next must not count as the previous user's.
      await writeState(db, STATE_USER, userId);
      await writeState(db, STATE_CURSOR, null);
      since = 0;
      switched = true;
    } else {
      changes = await dirtyRows(db);
    }
    const stashKey = STASH_PREFIX + userId;
    const stash = await readState(db, stashKey);
    const stashed = parsed<Record<string, WireRow[]>>(stash, {});
    if (stash) changes = mergeChanges(stashed, changes);
    return { since, changes, switched, stashed, stashKey: stash ? stashKey : null };
  });
  if (prepared.switched) afterWipe();

  const response = readResponse(await backendSync({ since: prepared.since, changes: prepared.changes }));

  // Received rows in adapter order: that is the order in which parents come before children.
  // Rows sent from the stash are stored as well: the server does not send back what a request
  // gave it, and the wipe removed them here.
  const received: Array<{ adapter: Adapter; rows: unknown[] }> = [];
  for (const a of ADAPTERS) {
    const rows = [...(prepared.stashed[a.name] ?? []), ...(response.changes[a.name] ?? [])];
    if (rows.length > 0) received.push({ adapter: a, rows });
  }
  const pieces: Array<{ adapter: Adapter; rows: unknown[] }> = [];
  for (const r of received) for (const part of chunks(r.rows, APPLY_CHUNK)) pieces.push({ adapter: r.adapter, rows: part });

  const setAside: PendingRow[] = [];
  const apply = async (db: Database, piece: { adapter: Adapter; rows: unknown[] }) => {
    await setApplying(db, true);
    try {
      setAside.push(...(await applyRows(db, piece.adapter, piece.rows)));
    } finally {
      await setApplying(db, false);
    }
  };
  // All but the last piece in transactions of their own; the last one closes the pass.
  for (const piece of pieces.slice(0, -1)) await writeTransaction((db) => apply(db, piece));
  const last = pieces[pieces.length - 1];

  await writeTransaction(async (db) => {
    if (last) await apply(db, last);
    await setApplying(db, true);
    try {
      const earlier = parsed<PendingRow[]>(await readState(db, STATE_PENDING), []);
      // Parents of this page are in by now; rows still missing theirs wait for a later pass.
      let waiting = await applyPending(db, [...setAside, ...earlier]);
      if (waiting.length > PENDING_LIMIT) {
        console.warn(`sync: ${waiting.length - PENDING_LIMIT} rows without a parent dropped`);
        waiting = waiting.slice(-PENDING_LIMIT);
      }
      await writeState(db, STATE_PENDING, waiting.length > 0 ? JSON.stringify(waiting) : null);
      await acknowledge(db, prepared.changes);
    } finally {
      await setApplying(db, false);
    }
    if (prepared.stashKey) await writeState(db, prepared.stashKey, null);
    await writeState(db, STATE_USER, userId);
    await writeState(db, STATE_CURSOR, String(response.serverTimestamp));
  });
  return !response.complete;
}

// --- runSync and the schedule ----------------------------------------------------------------

let running: Promise<void> | null = null;
let followUp: Promise<void> | null = null;

// One complete synchronisation: passes until the server has nothing more waiting (at most 100),
// then the purge of old tombstones. Never throws; the outcome is in the status. A call while one
// runs asks for one more after it: the running one may have read the rows before the caller's
// last change, and the caller (sign-out among them) waits until that change is sent. Calls in
// the meantime share that one follow-up.
export function runSync(): Promise<void> {
  if (!running) {
    running = synchronise().finally(() => {
      running = null;
    });
    return running;
  }
  followUp ??= running.then(() => {
    followUp = null;
    return runSync();
  });
  return followUp;
}

async function synchronise(): Promise<void> {
  const signedIn = await getSession().then(
    (session) => Boolean(session?.access_token),
    () => false,
  );
  if (!signedIn) {
    setStatus({ status: 'offline' });
    return;
  }
  setStatus({ status: 'syncing', error: null });
  try {
    await maybeForceRepull();
    for (let pass = 0; pass < MAX_PASSES; pass++) {
      if (!(await syncOnce())) break;
    }
    await purgeTombstones();
    setStatus({ status: 'success', lastSyncedAt: nowMs() });
  } catch (reason) {
    console.warn('Sync failed:', reason);
    setStatus({ status: 'error', error: message(reason) });
  }
}

let pendingTimer: ReturnType<typeof setTimeout> | null = null;

// A synchronisation one delay after the last call.
export function scheduleSync(delayMs: number = DEFAULT_SYNC_DELAY_MS): void {
  if (pendingTimer !== null) clearTimeout(pendingTimer);
  pendingTimer = setTimeout(() => {
    pendingTimer = null;
    void runSync();
  }, delayMs);
}

export function cancelScheduledSync(): void {
  if (pendingTimer !== null) clearTimeout(pendingTimer);
  pendingTimer = null;
}

export const FIRST_PASS_DELAY_MS = 3000;
export const SYNC_INTERVAL_MS = 45000;
export const FOCUS_SYNC_DELAY_MS = 1500;
export const ONLINE_SYNC_DELAY_MS = 1000;

let stopManager: (() => void) | null = null;

// Starts the schedule once per page; gives the function that stops it.
export function startSyncManager(): () => void {
  if (stopManager) return stopManager;
  const whenSignedIn = () => {
    if (isManagedModeEnabled()) void runSync();
  };
  const first = setTimeout(whenSignedIn, FIRST_PASS_DELAY_MS);
  const every = setInterval(whenSignedIn, SYNC_INTERVAL_MS);
  const onFocus = () => scheduleSync(FOCUS_SYNC_DELAY_MS);
  const onOnline = () => scheduleSync(ONLINE_SYNC_DELAY_MS);
  const win = typeof window !== 'undefined' ? window : null;
  win?.addEventListener('focus', onFocus);
  win?.addEventListener('online', onOnline);
  const stop = () => {
    clearTimeout(first);
    clearInterval(every);
    win?.removeEventListener('focus', onFocus);
    win?.removeEventListener('online', onOnline);
    cancelScheduledSync();
    if (stopManager === stop) stopManager = null;
  };
  stopManager = stop;
  return stop;
}
