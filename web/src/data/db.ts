// The page's one connection to the local database, and the discipline every write follows.
//
// Each window has its own connection (the SQL plugin keys them by window), and a page's calls
// run on it one after another in the order they were made. A transaction begun by one async
// flow of the page would therefore swallow any statement another flow sends meanwhile. That
// matters because the synchronisation engine writes pulled rows with `_sync_meta.applying` = 1,
// which silences the change-tracking triggers: a user write that slipped into that transaction
// would be stored clean and never sent. So every write of the page goes through `withWriteLock`,
// and every multi-statement write is a `writeTransaction`. Other windows never see applying = 1
// (it is set and cleared inside one transaction) and wait for the write lock on SQLite's busy
// time-out.
//
// The types hold that discipline: `getDatabase` gives a handle that only reads, and the only
// handle that writes is the one the write lock hands its callback.
import { errorText, invoke } from '../bridge';

export const DB_NAME = 'sqlite:tavelin.db';

// Bytes (a Uint8Array) are stored as a BLOB; a BLOB reads back as an array of byte values.
export type SqlValue = null | number | string | boolean | Uint8Array;
export type SqlRow = Record<string, unknown>;

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

// What any code of the page may do with the database: read.
export interface ReadDatabase {
  select<T extends object = SqlRow>(query: string, values?: SqlValue[]): Promise<T[]>;
}

// What a holder of the write lock may do: read and write.
export interface WriteDatabase extends ReadDatabase {
  execute(query: string, values?: SqlValue[]): Promise<ExecuteResult>;
}

// Errors reach callers as Error objects carrying SQLite's own message.
function fail(reason: unknown): never {
  throw reason instanceof Error ? reason : new Error(errorText(reason));
}

class PluginDatabase implements WriteDatabase {
  // The same connection with its reads alone: what `getDatabase` hands out, so that not even a
  // cast turns it into a handle that writes.
  readonly reader: ReadDatabase = Object.freeze({
    select: <T extends object = SqlRow>(query: string, values?: SqlValue[]) => this.select<T>(query, values),
  });

  constructor(private readonly url: string) {}

  async execute(query: string, values: SqlValue[] = []): Promise<ExecuteResult> {
    try {
      const reply = (await invoke('plugin:sql|execute', { db: this.url, query, values })) as [number, number];
      return { rowsAffected: reply[0], lastInsertId: reply[1] };
    } catch (reason) {
      return fail(reason);
    }
  }

  async select<T extends object = SqlRow>(query: string, values: SqlValue[] = []): Promise<T[]> {
    try {
      return (await invoke('plugin:sql|select', { db: this.url, query, values })) as T[];
    } catch (reason) {
      return fail(reason);
    }
  }
}

let handle: PluginDatabase | null = null;
let loading: Promise<PluginDatabase> | null = null;

// The first call loads the database; calls made while that load is pending share it; a failed
// load is forgotten so that the next call tries again.
function connection(): Promise<PluginDatabase> {
  if (handle) return Promise.resolve(handle);
  if (!loading) {
    loading = (async () => {
      try {
        const url = (await invoke('plugin:sql|load', { db: DB_NAME })) as string;
        handle = new PluginDatabase(typeof url === 'string' && url ? url : DB_NAME);
        return handle;
      } catch (reason) {
        throw new Error(`Failed to initialize database: ${errorText(reason)}`);
      } finally {
        loading = null;
      }
    })();
  }
  return loading;
}

// The shared handle, for reading. Writes go through `withWriteLock` or `writeTransaction`.
export function getDatabase(): Promise<ReadDatabase> {
  if (handle) return Promise.resolve(handle.reader);
  return connection().then((c) => c.reader);
}

// The handle the write lock hands its callbacks; the database loads on its first statement.
const writer: WriteDatabase = Object.freeze({
  execute: async (query: string, values?: SqlValue[]) => (await connection()).execute(query, values),
  select: async <T extends object = SqlRow>(query: string, values?: SqlValue[]) => (await connection()).select<T>(query, values),
});

let lockTail: Promise<void> = Promise.resolve();

// Runs `fn` with the handle that writes when every write queued before it has finished. Never
// call it from inside `fn`: the inner call would wait for the outer one for ever.
export function withWriteLock<T>(fn: (db: WriteDatabase) => Promise<T>): Promise<T> {
  const run = lockTail.then(() => fn(writer));
  lockTail = run.then(
    () => undefined,
    () => undefined,
  );
  return run;
}

// A constraint failure rolls back only its own statement; any other failure inside a
// transaction may have ended the transaction itself, so the caller must not go on after it.
export function isConstraintError(reason: unknown): boolean {
  return /constraint failed|datatype mismatch/i.test(errorText(reason));
}

// `fn` inside one write transaction, under the page's write lock. BEGIN IMMEDIATE takes the
// database's write lock at once (waiting on the busy time-out while another window writes), so
// the transaction never fails half-way for lack of it.
export function writeTransaction<T>(fn: (db: WriteDatabase) => Promise<T>): Promise<T> {
  return withWriteLock(async (db) => {
    await db.execute('BEGIN IMMEDIATE');
    let result: T;
    try {
      result = await fn(db);
    } catch (reason) {
      await db.execute('ROLLBACK').catch(() => {});
      throw reason;
    }
    try {
      await db.execute('COMMIT');
    } catch (reason) {
      await db.execute('ROLLBACK').catch(() => {});
      throw reason;
    }
    return result;
  });
}

// One write statement under the page's write lock.
export function writeStatement(query: string, values: SqlValue[] = []): Promise<ExecuteResult> {
  return withWriteLock((db) => db.execute(query, values));
}

// `count` placeholders "(?, ?, ...)" for IN lists and multi-row VALUES.
export function placeholders(count: number): string {
  return `(${new Array<string>(count).fill('?').join(', ')})`;
}

// Splits a list into runs of at most `size` (SQLite limits the bound values of one statement).
export function chunks<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

// The clock every write of the interface stamps: milliseconds since the epoch.
export function nowMs(): number {
  return Date.now();
}

const wipeListeners = new Set<() => void>();

// Modules that remember rows (what a page has seen) forget them when the local data is wiped.
export function onLocalDataWiped(listener: () => void): () => void {
  wipeListeners.add(listener);
  return () => wipeListeners.delete(listener);
}

export function notifyLocalDataWiped(): void {
  for (const listener of wipeListeners) listener();
}
