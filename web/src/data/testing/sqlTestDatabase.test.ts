import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { DB_URL, ROLLED_BACK_NOTE, SqlTestDatabase, migrate, numberPlaceholders, readMigrations, readPagePragmas, splitStatements } from './sqlTestDatabase';

const open: SqlTestDatabase[] = [];
const dirs: string[] = [];

async function fresh(file?: string): Promise<SqlTestDatabase> {
  const t = new SqlTestDatabase({ file });
  open.push(t);
  await t.load({ db: DB_URL });
  return t;
}

afterEach(() => {
  for (const t of open.splice(0)) t.dispose();
  for (const d of dirs.splice(0)) rmSync(d, { recursive: true, force: true });
});

describe('the test database', () => {
  it('applies the program migrations: tables, the twelve triggers and the sync switch', async () => {
    expect(readMigrations().map((m) => m.version)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]);
    const t = await fresh();
    const names = (type: string) =>
      t
        .select({ db: DB_URL, query: "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name", values: [type] })
        .then((rows) => rows.map((r) => r.name));
    expect(await names('table')).toEqual(['_migrations', '_sync_meta', 'conversations', 'memories', 'messages', 'sessions', 'sync_state', 'synced_kv', 'system_prompts']);
    expect(await names('trigger')).toHaveLength(12);
    expect(await t.select({ db: DB_URL, query: 'SELECT id, applying FROM _sync_meta' })).toEqual([{ id: 1, applying: 0 }]);
    expect(migrate(t.db)).toEqual([]);
  });

  it('runs the change-tracking triggers and reports constraint errors in SQLite words', async () => {
    const t = await fresh();
    const before = Date.now() - 1;
    await t.execute({ db: DB_URL, query: 'INSERT INTO conversations (id, title, created_at, updated_at, dirty) VALUES ($1, $2, 1, 2, 0)', values: ['c1', 'Standup'] });
    await t.execute({
      db: DB_URL,
      query: 'INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES (?, ?, ?, ?, ?)',
      values: ['m1', 'c1', 'user', 'hello', 1000],
    });
    const [conv] = await t.select({ db: DB_URL, query: 'SELECT updated_at, dirty FROM conversations' });
    expect(conv?.dirty).toBe(1);
    expect(conv?.updated_at as number).toBeGreaterThanOrEqual(before);

    const [persona] = await t.select({
      db: DB_URL,
      query: "INSERT INTO system_prompts (name, prompt) VALUES ('Coach', 'x') RETURNING id",
    });
    const [row] = await t.select({ db: DB_URL, query: 'SELECT sync_id FROM system_prompts WHERE id = ?', values: [persona?.id as number] });
    expect(row?.sync_id).toMatch(/^[0-9a-f]{32}$/);

    await expect(
      t.execute({ db: DB_URL, query: "INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m2', 'c1', 'tool', '', 0)" }),
    ).rejects.toBe("CHECK constraint failed: role IN ('user', 'assistant', 'system')");
    await expect(
      t.execute({ db: DB_URL, query: "INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m3', 'nope', 'user', '', 0)" }),
    ).rejects.toBe('FOREIGN KEY constraint failed');
  });

  it('has the plugin shapes: execute gives [rowsAffected, lastInsertId], values map like the plugin', async () => {
    const t = await fresh();
    expect(await t.execute({ db: DB_URL, query: "INSERT INTO sync_state (key, value) VALUES ('a', '1'), ('b', '2')" })).toEqual([2, 2]);
    expect(await t.execute({ db: DB_URL, query: 'CREATE TABLE extra (v)' })).toEqual([0, 2]);
    await t.execute({ db: DB_URL, query: 'INSERT INTO extra (v) VALUES (?), (?), (?), (?)', values: [true, 7, 1.5, [1, 2]] });
    expect(await t.select({ db: DB_URL, query: 'SELECT v, typeof(v) AS t FROM extra ORDER BY rowid' })).toEqual([
      { v: 1, t: 'integer' },
      { v: 7, t: 'integer' },
      { v: 1.5, t: 'real' },
      { v: '[1,2]', t: 'text' },
    ]);
    expect(await t.select({ db: DB_URL, query: "SELECT $2 AS a, ?1 AS b, x'00ff' AS blob", values: ['one', 'two'] })).toEqual([{ a: 'two', b: 'one', blob: [0, 255] }]);
    await expect(t.invoke('plugin:sql|load', { db: 'sqlite:other.db' })).rejects.toBe('Failed to load database sqlite:other.db: only sqlite:tavelin.db can be loaded');
    await expect(t.invoke('plugin:sql|execute', { db: DB_URL, query: "ATTACH DATABASE 'x.db' AS x", values: [] })).rejects.toBe(
      'not authorized: no other database file can be attached',
    );
    expect(await t.invoke('plugin:sql|close', { db: DB_URL })).toBe(true);
    await expect(t.invoke('plugin:sql|select', { db: DB_URL, query: 'SELECT 1', values: [] })).rejects.toBe('database sqlite:tavelin.db is not loaded');
  });

  it('gives two windows over one file their own transactions', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tavelin-sql-'));
    dirs.push(dir);
    const file = join(dir, 'tavelin.db');
    const main = await fresh(file);
    const dashboard = await fresh(file);
    await main.execute({ db: DB_URL, query: 'BEGIN' });
    await main.execute({ db: DB_URL, query: "INSERT INTO synced_kv (key, value) VALUES ('k', 'v')" });
    const count = { db: DB_URL, query: 'SELECT count(*) AS n FROM synced_kv' };
    expect(await dashboard.select(count)).toEqual([{ n: 0 }]);
    await main.execute({ db: DB_URL, query: 'COMMIT' });
    expect(await dashboard.select(count)).toEqual([{ n: 1 }]);
    expect(await main.select({ db: DB_URL, query: 'PRAGMA journal_mode' })).toEqual([{ journal_mode: 'wal' }]);
  });
});

interface RefusedCase {
  sql: string;
  error: string;
  after?: string;
  rows?: unknown[];
}
interface AllowedCase {
  sql: string;
  rows?: unknown[];
}
const CASES_FILE = resolve(dirname(fileURLToPath(import.meta.url)), '../../../../tests/database/page_sql_cases.json');
const cases = JSON.parse(readFileSync(CASES_FILE, 'utf8')) as { refused: RefusedCase[]; allowed: AllowedCase[] };

// The same table the plugin is tested against (tests/database/page_sql_test.cpp).
describe('page SQL, as the plugin allows and refuses it', () => {
  let file = '';
  beforeAll(() => {
    const dir = mkdtempSync(join(tmpdir(), 'tavelin-sql-cases-'));
    file = join(dir, 'tavelin.db');
    new SqlTestDatabase({ file }).dispose();
    return () => rmSync(dir, { recursive: true, force: true });
  });

  it.each(cases.refused)('refuses $sql', async (c) => {
    const t = await fresh(file);
    await expect(t.select({ db: DB_URL, query: c.sql })).rejects.toBe(c.error);
    if (c.after) {
      expect(await t.select({ db: DB_URL, query: c.after })).toEqual(c.rows);
      expect(t.db.inTransaction).toBe(false);
    }
  });

  it.each(cases.allowed)('allows $sql', async (c) => {
    const t = await fresh(file);
    const rows = await t.select({ db: DB_URL, query: c.sql });
    if (c.rows) expect(rows).toEqual(c.rows);
  });

  it('reads the list of PRAGMAs the program is built with', () => {
    const pragmas = readPagePragmas();
    expect(pragmas.get('foreign_keys')).toBe('set');
    expect(pragmas.get('table_info')).toBe('query');
    expect(pragmas.get('user_version')).toBe('read');
    expect(pragmas.has('journal_mode') && !pragmas.has('temp_store_directory')).toBe(true);
  });
});

interface VectorCase {
  sql: string;
  rows?: unknown[];
  error?: string;
}
const VECTOR_CASES_FILE = resolve(dirname(fileURLToPath(import.meta.url)), '../../../../tests/database/vector_function_cases.json');
const vectorCases = (JSON.parse(readFileSync(VECTOR_CASES_FILE, 'utf8')) as { cases: VectorCase[] }).cases;

// The same table the program's vector functions are tested against
// (tests/database/vector_functions_test.cpp).
describe('the vector functions, as the program has them', () => {
  it.each(vectorCases)('$sql', async (c) => {
    const t = await fresh();
    const rows = t.select({ db: DB_URL, query: c.sql });
    if (c.error !== undefined) await expect(rows).rejects.toBe(c.error);
    else expect(await rows).toEqual(c.rows);
  });

  it('binds bytes as a BLOB, an empty one too', async () => {
    const t = await fresh();
    const bytes = new Uint8Array(new Float32Array([3, 4]).buffer);
    expect(
      await t.select({
        db: DB_URL,
        query: 'SELECT typeof(?1) AS t, hex(?1) AS h, typeof(?2) AS empty, cosine_similarity(?1, ?1) AS s',
        values: [bytes, new Uint8Array(0)],
      }),
    ).toEqual([{ t: 'blob', h: '0000404000008040', empty: 'blob', s: 1 }]);
  });
});

describe('several statements in one text', () => {
  it('run in order with their own placeholders, and stop at the first failure', async () => {
    const t = await fresh();
    expect(
      await t.execute({
        db: DB_URL,
        query: 'CREATE TABLE t (x INTEGER PRIMARY KEY, y);\nINSERT INTO t (y) VALUES ($1), ($1);\nINSERT INTO t (y) VALUES (?2); -- done\n',
        values: ['a', 'b'],
      }),
    ).toEqual([3, 3]);
    expect(await t.select({ db: DB_URL, query: 'SELECT y FROM t WHERE x = 1; SELECT count(*) AS n FROM t' })).toEqual([{ y: 'a' }, { n: 3 }]);
    await expect(t.execute({ db: DB_URL, query: "INSERT INTO t (y) VALUES ('c'); INSERT INTO missing VALUES (1); INSERT INTO t (y) VALUES ('d')" })).rejects.toBe(
      'no such table: missing',
    );
    expect(await t.select({ db: DB_URL, query: 'SELECT group_concat(y) AS ys FROM t' })).toEqual([{ ys: 'a,a,b,c' }]);
  });

  it('keep a trigger body whole and roll back a transaction they opened when they fail', async () => {
    const t = await fresh();
    await t.execute({
      db: DB_URL,
      query: "CREATE TABLE log (v); CREATE TRIGGER kv_log AFTER INSERT ON synced_kv BEGIN INSERT INTO log VALUES ('a'); INSERT INTO log VALUES ('b'); END;",
    });
    await expect(t.execute({ db: DB_URL, query: "BEGIN; INSERT INTO synced_kv (key) VALUES ('k'); INSERT INTO nowhere VALUES (1)" })).rejects.toBe(
      `no such table: nowhere${ROLLED_BACK_NOTE}`,
    );
    expect(t.db.inTransaction).toBe(false);
    expect(await t.execute({ db: DB_URL, query: "INSERT INTO synced_kv (key) VALUES ('k')" })).toEqual([1, 1]);
    expect(await t.select({ db: DB_URL, query: 'SELECT group_concat(v) AS v FROM log' })).toEqual([{ v: 'a,b' }]);
  });

  it('splits at semicolons outside literals, names and comments', () => {
    expect(splitStatements('SELECT \';\'; SELECT "a;b" -- c;\n; /* ; */ SELECT [x;]')).toEqual(["SELECT ';';", ' SELECT "a;b" -- c;\n;', ' /* ; */ SELECT [x;]']);
  });
});

describe('numberPlaceholders', () => {
  it('numbers ?, ?N and $N as SQLite does and leaves literals alone', () => {
    expect(numberPlaceholders('SELECT ?, \'?\', ?5, ?, $2 -- ?\n, "$1" /* ? */')).toEqual({
      text: 'SELECT @p1, \'?\', @p5, @p6, @p2 -- ?\n, "$1" /* ? */',
      used: [1, 2, 5, 6],
    });
    expect(() => numberPlaceholders('SELECT :name')).toThrow('unsupported placeholder :name');
  });
});
