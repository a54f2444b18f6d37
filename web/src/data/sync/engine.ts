// The synchronisation engine: replicates the local tables with the signed-in user's copy on the
// hosted backend, last writer by clock wins per row, deletions as tombstones.
//
// Each window runs its own engine over the one database. A pass sends the dirty rows, then
// writes what the server sent and acknowledges what it took in one transaction with
// `_sync_meta.applying` = 1 (so the triggers neither restamp nor re-dirty those writes). The
// page's own writes wait for that transaction on the page's write lock; other windows wait on
// the database's busy time-out and never see applying = 1.
//
// Clocks: no row here carries a clock more than `CLOCK_SKEW_MS` ahead of this device's (a
// received one, or one left from a time the device's clock was wrong, takes the device's now), so
// a wrong clock elsewhere cannot freeze a row. The server refuses rows whose clock is too far
// ahead of its own; they stay dirty, and the synchronisation ends with the server's reason.
import { backendSync, getSession, isManagedModeEnabled } from '../../backend';
import { errorText } from '../../bridge';
import { chunks, isConstraintError, notifyLocalDataWiped, nowMs, placeholders, withWriteLock, writeTransaction, type ReadDatabase, type WriteDatabase } from '../db';
import { safeLocalStorage } from '../settings/safeLocalStorage';
import {
  ADAPTERS,
  ackSql,
  adapterNamed,
  checkRow,
  describeId,
  dirtyRowsSql,
  parentKey,
  sentIdentity,
  upsertSql,
  withClock,
  type Adapter,
  type AdapterName,
  type CheckedRow,
  type WireRow,
} from './adapters';
import { KV_UPDATED_EVENT, SYNC_EVENT, dispatchWindowEvent } from './events';
import { PER_USER_KEYS } from './perUserKeys';

export const REPULL_VERSION = 2;
export const MAX_PASSES = 100;
export const TOMBSTONE_TTL_MS = 720 * 60 * 60 * 1000;
export const DEFAULT_SYNC_DELAY_MS = 4000;
// Rows one request sends at most (the server takes no more); the rest go with the next passes.
export const MAX_ROWS_PER_REQUEST = 5000;
// How far ahead of this device's clock a row's clock may be.
export const CLOCK_SKEW_MS = 5 * 60 * 1000;
// How far ahead of this device's clock the server's time (the next cursor) may be. Wider than the
// rows' skew, so a device whose clock is a little slow still synchronises; narrow enough that a
// wrong answer cannot carry the cursor past the server's rows of a long time to come (a cursor
// never goes back, so rows stored before it would never be pulled).
export const CURSOR_SKEW_MS = 60 * 60 * 1000;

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

// --- sync_state ------------------------------------------------------------------------------

async function readState(db: ReadDatabase, key: string): Promise<string | null> {
  const [row] = await db.select<{ value: string | null }>('SELECT value FROM sync_state WHERE key = ?', [key]);
  return row?.value ?? null;
}

async function writeState(db: WriteDatabase, key: string, value: string | null): Promise<void> {
  if (value === null) await db.execute('DELETE FROM sync_state WHERE key = ?', [key]);
  else {
    await db.execute('INSERT INTO sync_state (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value', [key, value]);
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

// The stored cursor; one out of range, or far ahead of this device's clock (left by a server that
// sent one before such answers were refused), starts again from 0: kept, it would stall every
// later pull.
function cursorOf(text: string | null, now: number): number {
  const n = decimal(text);
  return n >= 0 && n <= Number.MAX_SAFE_INTEGER && n <= now + CURSOR_SKEW_MS ? n : 0;
}

// --- wipe, purge, re-pull --------------------------------------------------------------------

interface PendingRow {
  adapter: AdapterName;
  row: WireRow;
}

// The dirty rows of every adapter in adapter order, at most `budget` of them.
async function dirtyRows(db: ReadDatabase, budget = Infinity): Promise<Record<string, WireRow[]>> {
  const changes: Record<string, WireRow[]> = {};
  let left = budget;
  for (const a of ADAPTERS) {
    if (left <= 0) break;
    const rows = await db.select<WireRow>(`${dirtyRowsSql(a)} LIMIT ?`, [Number.isFinite(left) ? left : -1]);
    if (rows.length > 0) changes[a.name] = rows;
    left -= rows.length;
  }
  return changes;
}

function countRows(changes: Record<string, unknown[]>): number {
  return Object.values(changes).reduce((n, rows) => n + rows.length, 0);
}

// The first `n` rows of `changes` in adapter order, and the rest.
function takeRows(changes: Record<string, WireRow[]>, n: number): [Record<string, WireRow[]>, Record<string, WireRow[]>] {
  const taken: Record<string, WireRow[]> = {};
  const rest: Record<string, WireRow[]> = {};
  let left = n;
  for (const a of ADAPTERS) {
    const rows = changes[a.name] ?? [];
    const head = rows.slice(0, Math.max(0, left));
    left -= head.length;
    if (head.length > 0) taken[a.name] = head;
    if (rows.length > head.length) rest[a.name] = rows.slice(head.length);
  }
  return [taken, rest];
}

async function setApplying(db: WriteDatabase, on: boolean): Promise<void> {
  await db.execute('UPDATE _sync_meta SET applying = ? WHERE id = 1', [on ? 1 : 0]);
}

// Deletes the rows of the five tables inside the caller's transaction. The unsent rows of
// `previousUser` are kept aside first, so a user switch made without signing out (a support
// session, a failed pre-sign-out sync) loses nothing.
async function wipeTables(db: WriteDatabase, previousUser: string | null): Promise<void> {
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
  const cutoff = nowMs() - TOMBSTONE_TTL_MS;
  const statements = [
    'DELETE FROM messages WHERE deleted_at IS NOT NULL AND deleted_at < ? AND dirty = 0',
    `DELETE FROM conversations WHERE deleted_at IS NOT NULL AND deleted_at < ? AND dirty = 0
       AND NOT EXISTS (SELECT 1 FROM messages WHERE messages.conversation_id = conversations.id)`,
    'DELETE FROM memories WHERE deleted_at IS NOT NULL AND deleted_at < ? AND dirty = 0',
    'DELETE FROM system_prompts WHERE deleted_at IS NOT NULL AND deleted_at < ? AND dirty = 0',
  ];
  for (const sql of statements) {
    await withWriteLock((db) => db.execute(sql, [cutoff])).catch(() => {});
  }
}

// A clock more than the skew ahead of this device's becomes this device's now: pulled from a
// server that took it from a device with a wrong clock, or written while this device's clock was
// wrong. Such a row would otherwise win against every later edit, or be refused by the server
// for ever. Dirty flags stay as they are.
async function clampFutureClocks(): Promise<void> {
  const now = nowMs();
  await writeTransaction(async (db) => {
    await setApplying(db, true);
    try {
      for (const a of ADAPTERS) {
        await db.execute(`UPDATE ${a.table} SET ${a.clock} = ? WHERE ${a.clock} > ?`, [now, now + CLOCK_SKEW_MS]);
      }
    } finally {
      await setApplying(db, false);
    }
  });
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
  // Sent rows the server did not store, by `<adapter>\0<key>`, with its reason.
  refused: Map<string, string>;
}

const rowRef = (adapter: string, key: string) => `${adapter}\u0000${key}`;

// The server's answer to a request sent with the cursor `since`. A cursor that is no number
// from 0 to 2^53 - 1, that lies far ahead of this device's clock (`now`), or that goes back
// behind `since`, is refused: it would stall every later pull or fetch everything again.
function readResponse(body: unknown, since: number, now: number): SyncResponse {
  const r = (body && typeof body === 'object' ? body : {}) as Record<string, unknown>;
  const ts = r.serverTimestamp;
  if (typeof ts !== 'number' || !Number.isFinite(ts)) {
    throw new Error('Backend sync error: the response has no numeric serverTimestamp');
  }
  if (ts < 0 || ts > Number.MAX_SAFE_INTEGER) throw new Error(`Backend sync error: the serverTimestamp ${ts} is out of range`);
  if (ts > now + CURSOR_SKEW_MS) {
    throw new Error(
      `Backend sync error: the serverTimestamp ${ts} is more than ${CURSOR_SKEW_MS / 60_000} minutes ahead of this device's clock (${now}): ` +
        "check this device's date and time",
    );
  }
  if (ts < since) throw new Error(`Backend sync error: the serverTimestamp ${ts} goes back behind the cursor ${since}`);
  const changes: Record<string, unknown[]> = {};
  if (r.changes && typeof r.changes === 'object' && !Array.isArray(r.changes)) {
    for (const [name, rows] of Object.entries(r.changes as Record<string, unknown>)) {
      if (adapterNamed(name) && Array.isArray(rows)) changes[name] = rows;
    }
  }
  const refused = new Map<string, string>();
  if (Array.isArray(r.refused)) {
    for (const item of r.refused as unknown[]) {
      const { table, id, reason } = (item && typeof item === 'object' ? item : {}) as Record<string, unknown>;
      if (typeof table !== 'string' || (typeof id !== 'string' && typeof id !== 'number')) continue;
      refused.set(rowRef(table, String(id)), typeof reason === 'string' ? reason : 'refused by the server');
    }
  }
  return { changes, serverTimestamp: ts, complete: r.complete !== false, refused };
}

type Outcome = 'stored' | 'orphan' | 'invalid';

function isForeignKeyError(reason: unknown): boolean {
  return /FOREIGN KEY constraint failed/i.test(errorText(reason));
}

async function upsertOne(db: WriteDatabase, a: Adapter, row: CheckedRow): Promise<Outcome> {
  const { sql, values } = upsertSql(a, [row]);
  try {
    await db.execute(sql, values);
    return 'stored';
  } catch (reason) {
    if (isForeignKeyError(reason)) return 'orphan';
    if (isConstraintError(reason)) {
      console.warn(`sync: dropped ${a.name} row ${row.key}:`, errorText(reason));
      return 'invalid';
    }
    throw reason;
  }
}

// A received row as it is stored: checked, its clock no further ahead than the skew allows.
function received(a: Adapter, raw: unknown, now: number): CheckedRow | string {
  const row = checkRow(a, raw);
  if (typeof row === 'string' || row.clock <= now + CLOCK_SKEW_MS) return row;
  return withClock(a, row, now);
}

// Which of `keys` the adapter's table holds.
async function presentKeys(db: ReadDatabase, a: Adapter, keys: readonly string[]): Promise<Set<string>> {
  const present = new Set<string>();
  for (const part of chunks(keys, UPSERT_BATCH)) {
    const rows = await db.select<{ k: string }>(`SELECT ${a.key} AS k FROM ${a.table} WHERE ${a.key} IN ${placeholders(part.length)}`, part);
    for (const r of rows) present.add(r.k);
  }
  return present;
}

// Stores received rows of one adapter; gives the rows whose parent is missing, and the keys of
// the rows it was given.
async function applyRows(db: WriteDatabase, a: Adapter, rows: readonly unknown[]): Promise<{ orphans: PendingRow[]; keys: string[] }> {
  const now = nowMs();
  const checked: Array<{ raw: WireRow; row: CheckedRow }> = [];
  for (const raw of rows) {
    const row = received(a, raw, now);
    if (typeof row === 'string') {
      console.warn(`sync: dropped ${a.name} row ${describeId(raw)}: ${row}`);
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
    // A row of the batch broke a constraint. Rows whose parent is not here yet wait for it
    // (without a try that must fail); the others are stored one by one to find the culprit.
    let rest = part;
    if (a.parent) {
      const wanted = [...new Set(part.map((p) => parentKey(a, p.row)).filter((k): k is string => k !== null))];
      const present = await presentKeys(db, adapterNamed(a.parent.adapter)!, wanted);
      rest = [];
      for (const p of part) {
        const k = parentKey(a, p.row);
        if (k !== null && !present.has(k)) orphans.push({ adapter: a.name, row: p.raw });
        else rest.push(p);
      }
    }
    for (const p of rest) {
      if ((await upsertOne(db, a, p.row)) === 'orphan') orphans.push({ adapter: a.name, row: p.raw });
    }
  }
  return { orphans, keys: checked.map((c) => c.row.key) };
}

// Tries again the waiting rows whose parent has just arrived (`arrived`: keys by adapter); gives
// the rows that still wait, one per row key, the newest.
async function applyPending(db: WriteDatabase, pending: readonly PendingRow[], arrived: ReadonlyMap<AdapterName, Set<string>>): Promise<PendingRow[]> {
  const now = nowMs();
  const still = new Map<string, PendingRow>();
  for (const p of pending) {
    const a = adapterNamed(p.adapter);
    if (!a) continue;
    const row = received(a, p.row, now);
    if (typeof row === 'string') continue;
    const ref = rowRef(a.name, row.key);
    still.delete(ref);
    const parent = parentKey(a, row);
    if (a.parent && parent !== null && !arrived.get(a.parent.adapter)?.has(parent)) {
      still.set(ref, p);
      continue;
    }
    if ((await upsertOne(db, a, row)) === 'orphan') still.set(ref, p);
  }
  return [...still.values()];
}

async function acknowledge(db: WriteDatabase, sent: Record<string, WireRow[]>, refused: ReadonlyMap<string, string>): Promise<void> {
  for (const a of ADAPTERS) {
    const ids = (sent[a.name] ?? []).map((r) => sentIdentity(a, r)).filter((x): x is { key: string; clock: number } => x !== null && !refused.has(rowRef(a.name, x.key)));
    for (const part of chunks(ids, ACK_BATCH)) {
      const { sql, values } = ackSql(a, part);
      await db.execute(sql, values);
    }
  }
}

interface PassOutcome {
  // More is waiting: on the server (`complete` false) or here (a full request was sent).
  more: boolean;
  // Why the server refused some of the rows sent, when it did.
  refusal: string | null;
}

// One exchange with the server.
export async function syncOnce(): Promise<PassOutcome> {
  const session = await getSession();
  const userId = session?.user?.id;
  if (!userId) return { more: false, refusal: null };

  // What to send, read under the write lock so that no half-done save of this page is seen.
  const prepared = await writeTransaction(async (db) => {
    const storedUser = await readState(db, STATE_USER);
    const sameUser = storedUser === null || storedUser === userId;
    let since = sameUser ? cursorOf(await readState(db, STATE_CURSOR), nowMs()) : 0;
    const stashKey = STASH_PREFIX + userId;
    const stash = await readState(db, stashKey);
    const [stashed, stashLeft] = takeRows(parsed<Record<string, WireRow[]>>(stash, {}), MAX_ROWS_PER_REQUEST);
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
      changes = await dirtyRows(db, MAX_ROWS_PER_REQUEST - countRows(stashed));
    }
    changes = mergeChanges(stashed, changes);
    return { since, changes, switched, stashed, stashLeft, stashKey: stash ? stashKey : null };
  });
  if (prepared.switched) afterWipe();

  const response = readResponse(await backendSync({ since: prepared.since, changes: prepared.changes }), prepared.since, nowMs());
  // Stashed rows the server refused stay in the stash, for a later pass.
  const [stashedTaken, stashedRefused] = splitRefused(prepared.stashed, response.refused);
  const stashLeft = mergeChanges(stashedRefused, prepared.stashLeft);

  // Received rows in adapter order: that is the order in which parents come before children.
  // Rows sent from the stash are stored as well: the server does not send back what a request
  // gave it, and the wipe removed them here.
  const incoming: Array<{ adapter: Adapter; rows: unknown[] }> = [];
  for (const a of ADAPTERS) {
    const rows = [...(stashedTaken[a.name] ?? []), ...(response.changes[a.name] ?? [])];
    if (rows.length > 0) incoming.push({ adapter: a, rows });
  }
  const pieces: Array<{ adapter: Adapter; rows: unknown[] }> = [];
  for (const r of incoming) for (const part of chunks(r.rows, APPLY_CHUNK)) pieces.push({ adapter: r.adapter, rows: part });

  const setAside: PendingRow[] = [];
  // Keys of the received rows of every adapter that is another's parent.
  const arrived = new Map<AdapterName, Set<string>>();
  const isParent = (name: AdapterName) => ADAPTERS.some((a) => a.parent?.adapter === name);
  const apply = async (db: WriteDatabase, piece: { adapter: Adapter; rows: unknown[] }) => {
    await setApplying(db, true);
    try {
      const { orphans, keys } = await applyRows(db, piece.adapter, piece.rows);
      setAside.push(...orphans);
      if (isParent(piece.adapter.name)) {
        const set = arrived.get(piece.adapter.name) ?? new Set<string>();
        for (const k of keys) set.add(k);
        arrived.set(piece.adapter.name, set);
      }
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
      // Rows waiting for a parent are tried again only when one of their parents came in.
      if (setAside.length > 0 || arrived.size > 0) {
        const earlier = parsed<PendingRow[]>(await readState(db, STATE_PENDING), []);
        let waiting = await applyPending(db, [...earlier, ...setAside], arrived);
        if (waiting.length > PENDING_LIMIT) {
          console.warn(`sync: ${waiting.length - PENDING_LIMIT} rows without a parent dropped`);
          waiting = waiting.slice(-PENDING_LIMIT);
        }
        await writeState(db, STATE_PENDING, waiting.length > 0 ? JSON.stringify(waiting) : null);
      }
      await acknowledge(db, prepared.changes, response.refused);
    } finally {
      await setApplying(db, false);
    }
    if (prepared.stashKey) await writeState(db, prepared.stashKey, countRows(stashLeft) > 0 ? JSON.stringify(stashLeft) : null);
    await writeState(db, STATE_USER, userId);
    await writeState(db, STATE_CURSOR, String(response.serverTimestamp));
  });

  let refusal: string | null = null;
  const [firstReason] = response.refused.values();
  if (firstReason !== undefined) {
    const n = response.refused.size;
    refusal = `The server refused ${n} ${n === 1 ? 'change' : 'changes'}: ${firstReason}`;
  }
  // A full request may have left rows behind; unless the server refused some (they would only be
  // sent again at once), the next pass takes them.
  const full = countRows(prepared.changes) >= MAX_ROWS_PER_REQUEST || countRows(prepared.stashLeft) > 0;
  return { more: !response.complete || (full && refusal === null), refusal };
}

// The rows of `changes` the server took, and those it refused.
function splitRefused(changes: Record<string, WireRow[]>, refused: ReadonlyMap<string, string>): [Record<string, WireRow[]>, Record<string, WireRow[]>] {
  const taken: Record<string, WireRow[]> = {};
  const kept: Record<string, WireRow[]> = {};
  for (const a of ADAPTERS) {
    for (const row of changes[a.name] ?? []) {
      const id = sentIdentity(a, row);
      const into = id && refused.has(rowRef(a.name, id.key)) ? kept : taken;
      (into[a.name] ??= []).push(row);
    }
  }
  return [taken, kept];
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
    await clampFutureClocks();
    let refusal: string | null = null;
    for (let pass = 0; pass < MAX_PASSES; pass++) {
      const outcome = await syncOnce();
      refusal ??= outcome.refusal;
      if (!outcome.more) break;
    }
    await purgeTombstones();
    // Refused rows stay dirty: the synchronisation did not get everything across.
    if (refusal !== null) throw new Error(refusal);
    setStatus({ status: 'success', lastSyncedAt: nowMs() });
  } catch (reason) {
    console.warn('Sync failed:', reason);
    setStatus({ status: 'error', error: errorText(reason) });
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
