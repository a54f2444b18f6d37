// The program's local database for data-layer tests: the same migration files the native build
// embeds (src/lib/database/migrations), applied to a better-sqlite3 database, behind the same
// calls the pages make through the bridge (plugin:sql|load, execute, select, close) with the
// same argument and reply shapes:
//   load    {db}                 -> db
//   execute {db, query, values?} -> [rowsAffected, lastInsertId]
//   select  {db, query, values?} -> [{column: value, ...}, ...]
//   close   {db?}                -> boolean
// Values: null, booleans (as 0/1), integers, reals, texts; arrays and objects are stored as
// their JSON text; BLOBs come back as arrays of byte values. Placeholders ?, ?N and $N all name
// values[N-1]. Failures reject with SQLite's own message, as the plugin does. Unlike the
// plugin, a text of several statements runs only without bound values and yields no rows.
//
// One instance is one window's connection. Give several instances the same `file` to test two
// windows over one database (each has its own transaction).
import Database from 'better-sqlite3';
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const DB_URL = 'sqlite:tavelin.db';

export const MIGRATIONS_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../../../../src/lib/database/migrations');

export interface Migration {
  version: number;
  description: string;
  sql: string;
}

export type SqlValue = null | boolean | number | string | unknown[] | Record<string, unknown>;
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
    (db.prepare('SELECT version, checksum, success FROM _migrations').all() as { version: number; checksum: string; success: number }[]).map(
      (r) => [r.version, r],
    ),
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
      db.prepare(
        'INSERT INTO _migrations (version, description, installed_on, success, checksum, execution_time) VALUES (?, ?, ?, 1, ?, ?)',
      ).run(m.version, m.description, Date.now(), checksum, process.hrtime.bigint() - started);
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

function bindable(v: unknown): null | number | bigint | string | Buffer {
  if (v === null || v === undefined) return null;
  if (typeof v === 'boolean') return v ? 1n : 0n;
  // Whole numbers are stored as integers, as the plugin does.
  if (typeof v === 'number') return Number.isSafeInteger(v) ? BigInt(v) : v;
  if (typeof v === 'string') return v;
  return JSON.stringify(v);
}

function readable(row: SqlRow): SqlRow {
  for (const [k, v] of Object.entries(row)) {
    if (Buffer.isBuffer(v)) row[k] = [...v];
  }
  return row;
}

function message(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export interface SqlTestDatabaseOptions {
  // A database file to open (shared by instances that name it); default: a private in-memory one.
  file?: string;
  migrations?: Migration[];
}

export class SqlTestDatabase {
  readonly db: Database.Database;
  private loaded = false;

  constructor(options: SqlTestDatabaseOptions = {}) {
    const fresh = !options.file || !existsSync(options.file) || statSync(options.file).size === 0;
    this.db = new Database(options.file ?? ':memory:', { timeout: 5000 });
    this.db.pragma('foreign_keys = ON');
    this.db.pragma('recursive_triggers = OFF');
    if (options.file && fresh) this.db.pragma('journal_mode = WAL');
    migrate(this.db, options.migrations);
    this.db.exec("UPDATE _sync_meta SET applying = 0 WHERE applying <> 0");
  }

  async load(args: { db: string }): Promise<string> {
    if (args.db !== DB_URL) throw `Failed to load database ${args.db}: only ${DB_URL} can be loaded`;
    this.loaded = true;
    return args.db;
  }

  async execute(args: { db: string; query: string; values?: SqlValue[] }): Promise<[number, number]> {
    return this.run(args, (stmt, params) => {
      const before = this.totalChanges();
      const info = stmt.reader ? (stmt.all(params), { changes: 0 }) : stmt.run(params);
      // A statement that changed nothing reports 0, not the previous statement's count.
      const changes = this.totalChanges() === before ? 0 : info.changes;
      return [changes, this.lastInsertId()] as [number, number];
    }, (changes) => [changes, this.lastInsertId()] as [number, number]);
  }

  async select(args: { db: string; query: string; values?: SqlValue[] }): Promise<SqlRow[]> {
    return this.run(args, (stmt, params) => {
      if (!stmt.reader) {
        stmt.run(params);
        return [];
      }
      return (stmt.all(params) as SqlRow[]).map(readable);
    }, () => []);
  }

  async close(args: { db?: string } = {}): Promise<boolean> {
    if (args.db !== undefined && args.db !== null && args.db !== DB_URL) return false;
    const was = this.loaded;
    this.loaded = false;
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

  private lastInsertId(): number {
    return (this.db.prepare('SELECT last_insert_rowid() AS id').get() as { id: number }).id;
  }

  // `several` answers for a text of several statements, which better-sqlite3 runs only as a
  // script: without bound values, giving no rows, and counting the rows that triggers changed too.
  private run<T>(
    args: { db: string; query: string; values?: SqlValue[] },
    one: (stmt: Database.Statement, params: Record<string, unknown>) => T,
    several: (changes: number) => T,
  ): T {
    if (!this.loaded || args.db !== DB_URL) throw `database ${args.db} is not loaded`;
    const values = args.values ?? [];
    try {
      if (/^\s*(ATTACH|DETACH)\b/i.test(args.query)) throw new Error('not authorized');
      const { text, used } = numberPlaceholders(args.query);
      const params: Record<string, unknown> = {};
      for (const n of used) {
        if (n > values.length) {
          throw new Error(`the query needs at least ${n} bound values, but ${values.length} were given`);
        }
        params[`p${n}`] = bindable(values[n - 1]);
      }
      let stmt: Database.Statement;
      try {
        stmt = this.db.prepare(text);
      } catch (e) {
        if (!/more than one statement/.test(message(e))) throw e;
        if (used.length > 0) throw new Error('the test database runs several statements only without bound values');
        const before = this.totalChanges();
        this.db.exec(text);
        return several(this.totalChanges() - before);
      }
      return one(stmt, params);
    } catch (e) {
      throw message(e);
    }
  }
}
