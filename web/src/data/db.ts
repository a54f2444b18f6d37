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
import { invoke } from '../bridge';

export const DB_NAME = 'sqlite:tavelin.db';

export type SqlValue = null | number | string | boolean;
export type SqlRow = Record<string, unknown>;

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

export interface Database {
  execute(query: string, values?: SqlValue[]): Promise<ExecuteResult>;
  select<T extends object = SqlRow>(query: string, values?: SqlValue[]): Promise<T[]>;
}

function text(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

// Errors reach callers as Error objects carrying SQLite's own message.
function fail(reason: unknown): never {
  throw reason instanceof Error ? reason : new Error(text(reason));
}

class PluginDatabase implements Database {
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

let handle: Database | null = null;
let loading: Promise<Database> | null = null;

// The shared handle. The first call loads the database; calls made while that load is pending
// share it; a failed load is forgotten so that the next call tries again.
export function getDatabase(): Promise<Database> {
  if (handle) return Promise.resolve(handle);
  if (!loading) {
    loading = (async () => {
      try {
        const url = (await invoke('plugin:sql|load', { db: DB_NAME })) as string;
        handle = new PluginDatabase(typeof url === 'string' && url ? url : DB_NAME);
        return handle;
      } catch (reason) {
        throw new Error(`Failed to initialize database: ${text(reason)}`);
      } finally {
        loading = null;
      }
    })();
  }
  return loading;
}

let lockTail: Promise<void> = Promise.resolve();

// Runs `fn` when every write queued before it has finished. Never call it from inside `fn`:
// the inner call would wait for the outer one for ever.
export function withWriteLock<T>(fn: () => Promise<T>): Promise<T> {
  const run = lockTail.then(fn);
  lockTail = run.then(
    () => undefined,
    () => undefined,
  );
  return run;
}

// A constraint failure rolls back only its own statement; any other failure inside a
// transaction may have ended the transaction itself, so the caller must not go on after it.
export function isConstraintError(reason: unknown): boolean {
  return /constraint failed|datatype mismatch/i.test(text(reason));
}

// `fn` inside one write transaction, under the page's write lock. BEGIN IMMEDIATE takes the
// database's write lock at once (waiting on the busy time-out while another window writes), so
// the transaction never fails half-way for lack of it.
export async function writeTransaction<T>(fn: (db: Database) => Promise<T>): Promise<T> {
  const db = await getDatabase();
  return withWriteLock(async () => {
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
export async function writeStatement(query: string, values: SqlValue[] = []): Promise<ExecuteResult> {
  const db = await getDatabase();
  return withWriteLock(() => db.execute(query, values));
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
