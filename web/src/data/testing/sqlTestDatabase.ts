// The program's local database for data-layer tests: the same migration files the native build
// embeds (src/database/migrations), applied to a better-sqlite3 database, behind the same
// calls the pages make through the bridge (plugin:sql|load, execute, select, close) with the
// same argument and reply shapes:
//   load    {db}                 -> db
//   execute {db, query, values?} -> [rowsAffected, lastInsertId]
//   select  {db, query, values?} -> [{column: value, ...}, ...]
//   close   {db?}                -> boolean
// Values: null, booleans (as 0/1), integers, reals, texts; arrays and objects are stored as
// their JSON text; bytes (a Uint8Array, as the bridge carries it) as a BLOB; BLOBs come back as
// arrays of byte values. The connection has the program's vector functions (vectorFunctions.ts). Placeholders ?, ?N and $N all name
// values[N-1]; in a text of several statements each statement numbers its own from the same
// values. Failures reject with SQLite's own message, as the plugin does; a text that opened a
// transaction and then failed rolls it back and says so.
//
// It refuses what the plugin refuses to pages ("not authorized: <why>"): PRAGMAs outside the
// list in src/database/page_pragmas.inc, fts3_tokenizer, writes to the migration bookkeeping,
// ATTACH, DETACH and VACUUM INTO. better-sqlite3 has no authorizer, so this looks at each
// statement's text: one difference is that a trigger whose body writes `_migrations` is refused
// when it is created, where the plugin refuses it when it fires. The cases both are tested
// against: tests/database/page_sql_cases.json.
//
// One instance is one window's connection. Give several instances the same `file` to test two
// windows over one database (each has its own transaction). As in the program, a call that finds
// the database locked by another connection waits for it up to the 5-second busy time-out; here
// the wait yields to the event loop, so the other "window" in the same process can finish.
import Database from 'better-sqlite3';
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { errorText } from '../../bridge';
import { registerVectorFunctions } from './vectorFunctions';

export const DB_URL = 'sqlite:tavelin.db';

const DATABASE_SOURCES = resolve(dirname(fileURLToPath(import.meta.url)), '../../../../src/database');
export const MIGRATIONS_DIR = join(DATABASE_SOURCES, 'migrations');
export const PAGE_PRAGMAS_FILE = join(DATABASE_SOURCES, 'page_pragmas.inc');

// Added to the error of a text that failed after opening a transaction, which was rolled back.
export const ROLLED_BACK_NOTE = ' (the transaction this query opened was rolled back)';

export interface Migration {
  version: number;
  description: string;
  sql: string;
}

export type SqlValue = null | boolean | number | string | Uint8Array | unknown[] | Record<string, unknown>;
export type SqlRow = Record<string, unknown>;

// The migration files in version order, named NNNN_description.sql.
export function readMigrations(dir: string = MIGRATIONS_DIR): Migration[] {
  const out: Migration[] = [];
  for (const name of readdirSync(dir).sort()) {
    if (!name.endsWith('.sql')) continue;
    const m = /^(\d+)_([a-z0-9_]+)\.sql$/.exec(name);
    if (!m) throw new Error(`migration file ${name} is not named NNNN_description.sql`);
    out.push({ version: Number(m[1]), description: m[2]!, sql: readFileSync(join(dir, name), 'utf8') });
  }
  return out;
}

const BOOKKEEPING = `CREATE TABLE IF NOT EXISTS _migrations (
    version INTEGER PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on INTEGER NOT NULL,
    success INTEGER NOT NULL,
    checksum TEXT NOT NULL,
    execution_time INTEGER NOT NULL
)`;

// Applies the migrations not yet recorded, each in its own transaction, as the program does at
// start-up; returns the versions applied.
export function migrate(db: Database.Database, migrations: Migration[] = readMigrations()): number[] {
  db.exec(BOOKKEEPING);
  const recorded = new Map(
    (db.prepare('SELECT version, checksum, success FROM _migrations').all() as { version: number; checksum: string; success: number }[]).map((r) => [r.version, r]),
  );
  const applied: number[] = [];
  for (const m of migrations) {
    const checksum = createHash('sha256').update(m.sql, 'utf8').digest('hex');
    const rec = recorded.get(m.version);
    if (rec) {
      if (!rec.success) throw new Error(`migration ${m.version} (${m.description}) is recorded as partially applied`);
      if (rec.checksum !== checksum) throw new Error(`migration ${m.version} (${m.description}) was changed after it was applied`);
      continue;
    }
    const started = process.hrtime.bigint();
    const apply = db.transaction(() => {
      db.exec(m.sql);
      db.prepare('INSERT INTO _migrations (version, description, installed_on, success, checksum, execution_time) VALUES (?, ?, ?, 1, ?, ?)').run(
        m.version,
        m.description,
        Date.now(),
        checksum,
        process.hrtime.bigint() - started,
      );
    });
    try {
      apply.immediate();
    } catch (e) {
      throw new Error(`migration ${m.version} (${m.description}) failed: ${(e as Error).message}`);
    }
    applied.push(m.version);
  }
  return applied;
}

// Rewrites ?, ?N and $N into named parameters @pN (SQLite's numbering: a bare ? takes the
// largest number used so far plus one), skipping literals, quoted names and comments.
export function numberPlaceholders(sql: string): { text: string; used: number[] } {
  let out = '';
  let largest = 0;
  const used = new Set<number>();
  let i = 0;
  const take = (n: number) => {
    largest = Math.max(largest, n);
    used.add(n);
    out += `@p${n}`;
  };
  while (i < sql.length) {
    const c = sql[i];
    const rest = sql.slice(i);
    const skip = (end: string, from: number) => {
      const j = sql.indexOf(end, from);
      const stop = j < 0 ? sql.length : j + end.length;
      out += sql.slice(i, stop);
      i = stop;
    };
    if (c === "'" || c === '"' || c === '`') {
      // Doubled quotes inside stay inside: each half is skipped as its own literal.
      skip(c, i + 1);
    } else if (c === '[') {
      skip(']', i + 1);
    } else if (rest.startsWith('--')) {
      skip('\n', i + 2);
    } else if (rest.startsWith('/*')) {
      skip('*/', i + 2);
    } else if (c === '?') {
      const m = /^\?(\d*)/.exec(rest)!;
      take(m[1] ? Number(m[1]) : largest + 1);
      i += m[0].length;
    } else if (c === '$' || c === ':' || c === '@') {
      const m = /^[$:@]([A-Za-z0-9_]+)/.exec(rest);
      if (!m) {
        out += c;
        i += 1;
      } else if (c === '$' && /^\d+$/.test(m[1]!) && Number(m[1]) >= 1) {
        take(Number(m[1]));
        i += m[0].length;
      } else {
        throw new Error(`unsupported placeholder ${m[0]} (use ?, ?N or $N)`);
      }
    } else {
      out += c;
      i += 1;
    }
  }
  return { text: out, used: [...used].sort((a, b) => a - b) };
}

// Splits a text into its statements at the semicolons outside literals, quoted names and
// comments. A piece that SQLite finds incomplete (a trigger body holds semicolons of its own)
// is joined with the next one by the caller.
export function splitStatements(sql: string): string[] {
  const pieces: string[] = [];
  let start = 0;
  let i = 0;
  const skipTo = (end: string, from: number) => {
    const j = sql.indexOf(end, from);
    i = j < 0 ? sql.length : j + end.length;
  };
  while (i < sql.length) {
    const c = sql[i];
    if (c === "'" || c === '"' || c === '`') skipTo(c, i + 1);
    else if (c === '[') skipTo(']', i + 1);
    else if (sql.startsWith('--', i)) skipTo('\n', i + 2);
    else if (sql.startsWith('/*', i)) skipTo('*/', i + 2);
    else if (c === ';') {
      pieces.push(sql.slice(start, i + 1));
      start = i + 1;
      i += 1;
    } else i += 1;
  }
  if (start < sql.length) pieces.push(sql.slice(start));
  return pieces;
}

// The text without its comments and surrounding white space ("" when nothing else is left).
function withoutComments(sql: string): string {
  return sql.replace(/--[^\n]*|\/\*[\s\S]*?(\*\/|$)/g, ' ').trim();
}

type PragmaUse = 'read' | 'query' | 'set';

// The PRAGMAs pages may run, from the file the program itself is built with.
export function readPagePragmas(file: string = PAGE_PRAGMAS_FILE): Map<string, PragmaUse> {
  const out = new Map<string, PragmaUse>();
  for (const m of readFileSync(file, 'utf8').matchAll(/^PAGE_PRAGMA\((\w+), (read|query|set)\)$/gm)) {
    out.set(m[1] ?? '', m[2] as PragmaUse);
  }
  return out;
}

const NAME = String.raw`(?:main\s*\.\s*)?["\x60\[]?_migrations["\x60\]]?(?![\w$])`;
const BOOKKEEPING_WRITES = [
  new RegExp(String.raw`\b(?:INSERT|REPLACE)\s+(?:OR\s+\w+\s+)?INTO\s+${NAME}`, 'i'),
  new RegExp(String.raw`\bUPDATE\s+(?:OR\s+\w+\s+)?${NAME}`, 'i'),
  new RegExp(String.raw`\bDELETE\s+FROM\s+${NAME}`, 'i'),
  new RegExp(String.raw`\bDROP\s+TABLE\s+(?:IF\s+EXISTS\s+)?${NAME}`, 'i'),
  new RegExp(String.raw`\bALTER\s+TABLE\s+${NAME}`, 'i'),
  new RegExp(String.raw`\bCREATE\s+(?:UNIQUE\s+)?INDEX\b[\s\S]*?\bON\s+${NAME}`, 'i'),
  new RegExp(String.raw`\bCREATE\s+(?:TEMP\s+|TEMPORARY\s+)?TRIGGER\b[\s\S]*?\bON\s+${NAME}`, 'i'),
];

// Why the plugin would refuse `sql` (one statement) from a page, or null.
function refusal(sql: string, pragmas: Map<string, PragmaUse>, sqlitePragmas: Set<string>): string | null {
  const text = withoutComments(sql);
  if (/^ATTACH\b/i.test(text)) return 'no other database file can be attached';
  if (/^DETACH\b/i.test(text)) return 'databases cannot be detached';
  if (/^VACUUM\b[\s\S]*\bINTO\b/i.test(text)) return 'no other database file can be attached';
  const pragma = /^PRAGMA\s+(?:[\w"`[\]]+\s*\.\s*)?(\w+)\s*(=|\()?/i.exec(text);
  if (pragma) {
    const name = (pragma[1] ?? '').toLowerCase();
    const use = pragmas.get(name);
    if (!use) return `PRAGMA ${name} is not allowed`;
    if (pragma[2] && use === 'read') return `PRAGMA ${name} can only be read`;
  }
  for (const m of text.matchAll(/\bpragma_(\w+)/gi)) {
    const name = (m[1] ?? '').toLowerCase();
    if (sqlitePragmas.has(name) && !pragmas.has(name)) return `PRAGMA ${name} is not allowed`;
  }
  if (/\bfts3_tokenizer\s*\(/i.test(text)) return 'fts3_tokenizer is not available';
  if (BOOKKEEPING_WRITES.some((re) => re.test(text))) return 'the migration bookkeeping table _migrations is read-only';
  return null;
}

function bindable(v: unknown): null | number | bigint | string | Buffer {
  if (v === null || v === undefined) return null;
  if (typeof v === 'boolean') return v ? 1n : 0n;
  // Whole numbers are stored as integers, as the plugin does.
  if (typeof v === 'number') return Number.isSafeInteger(v) ? BigInt(v) : v;
  if (typeof v === 'string') return v;
  if (v instanceof Uint8Array) return Buffer.from(v.buffer, v.byteOffset, v.byteLength);
  return JSON.stringify(v);
}

function readable(row: SqlRow): SqlRow {
  for (const [k, v] of Object.entries(row)) {
    if (Buffer.isBuffer(v)) row[k] = [...v];
  }
  return row;
}

const BUSY_TIMEOUT_MS = 5000;
const BUSY_TEXT = 'database is locked';

export interface SqlTestDatabaseOptions {
  // A database file to open (shared by instances that name it); default: a private in-memory one.
  file?: string;
  migrations?: Migration[];
}

export class SqlTestDatabase {
  readonly db: Database.Database;
  private loaded = false;
  private readonly pragmas = readPagePragmas();
  private readonly sqlitePragmas: Set<string>;
  // Statements the current call has run to their end.
  private completed = 0;

  constructor(options: SqlTestDatabaseOptions = {}) {
    const fresh = !options.file || !existsSync(options.file) || statSync(options.file).size === 0;
    this.db = new Database(options.file ?? ':memory:', { timeout: 0 });
    this.db.pragma('foreign_keys = ON');
    this.db.pragma('recursive_triggers = OFF');
    registerVectorFunctions(this.db);
    if (options.file && fresh) this.db.pragma('journal_mode = WAL');
    migrate(this.db, options.migrations);
    this.db.exec('UPDATE _sync_meta SET applying = 0 WHERE applying <> 0');
    this.sqlitePragmas = new Set((this.db.pragma('pragma_list') as { name: string }[]).map((r) => r.name));
  }

  async load(args: { db: string }): Promise<string> {
    if (args.db !== DB_URL) throw `Failed to load database ${args.db}: only ${DB_URL} can be loaded`;
    this.loaded = true;
    return args.db;
  }

  async execute(args: { db: string; query: string; values?: SqlValue[] }): Promise<[number, number]> {
    return this.whenUnlocked(() => {
      let affected = 0;
      this.run(args, (stmt, params) => {
        const before = this.totalChanges();
        if (stmt.reader) stmt.all(params);
        else stmt.run(params);
        // Only a statement that changed rows counts (a CREATE reports the previous count).
        if (this.totalChanges() !== before) affected += this.changes();
      });
      return [affected, this.lastInsertId()] as [number, number];
    });
  }

  async select(args: { db: string; query: string; values?: SqlValue[] }): Promise<SqlRow[]> {
    return this.whenUnlocked(() => {
      const rows: SqlRow[] = [];
      this.run(args, (stmt, params) => {
        if (!stmt.reader) {
          stmt.run(params);
          return;
        }
        for (const row of stmt.all(params) as SqlRow[]) rows.push(readable(row));
      });
      return rows;
    });
  }

  // Retries a call that met another connection's lock before any of its statements ran, until
  // the busy time-out has passed.
  private async whenUnlocked<T>(call: () => T): Promise<T> {
    const deadline = Date.now() + BUSY_TIMEOUT_MS;
    for (;;) {
      this.completed = 0;
      try {
        return call();
      } catch (e) {
        if (e !== BUSY_TEXT || this.completed > 0 || Date.now() >= deadline) throw e;
      }
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
  }

  // Ends the connection's use: an open transaction is rolled back, as closing the plugin's does.
  async close(args: { db?: string } = {}): Promise<boolean> {
    if (args.db !== undefined && args.db !== null && args.db !== DB_URL) return false;
    const was = this.loaded;
    this.loaded = false;
    if (was && this.db.inTransaction) this.db.exec('ROLLBACK');
    return was;
  }

  // The bridge's invoke for the plugin's commands, for code that calls invoke('plugin:sql|...').
  invoke = async (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    switch (cmd) {
      case 'plugin:sql|load':
        return this.load(args as { db: string });
      case 'plugin:sql|execute':
        return this.execute(args as { db: string; query: string; values?: SqlValue[] });
      case 'plugin:sql|select':
        return this.select(args as { db: string; query: string; values?: SqlValue[] });
      case 'plugin:sql|close':
        return this.close(args as { db?: string });
      default:
        throw `Command ${cmd} not found`;
    }
  };

  dispose(): void {
    this.db.close();
  }

  private totalChanges(): number {
    return (this.db.prepare('SELECT total_changes() AS n').get() as { n: number }).n;
  }

  private changes(): number {
    return (this.db.prepare('SELECT changes() AS n').get() as { n: number }).n;
  }

  private lastInsertId(): number {
    return (this.db.prepare('SELECT last_insert_rowid() AS id').get() as { id: number }).id;
  }

  // Prepares and runs each statement of the query in turn, stopping at the first failure.
  private run(args: { db: string; query: string; values?: SqlValue[] }, each: (stmt: Database.Statement, params: Record<string, unknown>) => void): void {
    if (!this.loaded || args.db !== DB_URL) throw `database ${args.db} is not loaded`;
    const values = args.values ?? [];
    const hadTransaction = this.db.inTransaction;
    try {
      let pending = '';
      for (const piece of splitStatements(args.query)) {
        pending += piece;
        if (withoutComments(pending).replace(/;$/, '').trim() === '') {
          pending = '';
          continue;
        }
        const { text, used } = numberPlaceholders(pending);
        let stmt: Database.Statement;
        try {
          stmt = this.db.prepare(text);
        } catch (e) {
          if (/incomplete input/.test(errorText(e))) continue;
          throw e;
        }
        const why = refusal(pending, this.pragmas, this.sqlitePragmas);
        if (why) throw new Error(`not authorized: ${why}`);
        const params: Record<string, unknown> = {};
        for (const n of used) {
          if (n > values.length) {
            throw new Error(`the query needs at least ${n} bound values, but ${values.length} were given`);
          }
          params[`p${n}`] = bindable(values[n - 1]);
        }
        each(stmt, params);
        this.completed += 1;
        pending = '';
      }
      if (pending !== '') this.db.prepare(numberPlaceholders(pending).text); // gives SQLite's error
    } catch (e) {
      let text = errorText(e);
      if (!hadTransaction && this.db.inTransaction) {
        this.db.exec('ROLLBACK');
        text += ROLLED_BACK_NOTE;
      }
      throw text;
    }
  }
}
