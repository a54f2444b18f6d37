import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { DB_URL, SqlTestDatabase, migrate, numberPlaceholders, readMigrations } from './sqlTestDatabase';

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
    expect(readMigrations().map((m) => m.version)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]);
    const t = await fresh();
    const names = (type: string) =>
      t.select({ db: DB_URL, query: "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name", values: [type] })
        .then((rows) => rows.map((r) => r.name));
    expect(await names('table')).toEqual([
      '_migrations', '_sync_meta', 'conversations', 'memories', 'messages', 'sessions', 'sync_state', 'synced_kv', 'system_prompts',
    ]);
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
    expect(await t.select({ db: DB_URL, query: "SELECT $2 AS a, ?1 AS b, x'00ff' AS blob", values: ['one', 'two'] })).toEqual([
      { a: 'two', b: 'one', blob: [0, 255] },
    ]);
    await expect(t.invoke('plugin:sql|load', { db: 'sqlite:other.db' })).rejects.toBe(
      'Failed to load database sqlite:other.db: only sqlite:tavelin.db can be loaded',
    );
    await expect(t.invoke('plugin:sql|execute', { db: DB_URL, query: "ATTACH DATABASE 'x.db' AS x", values: [] })).rejects.toBe('not authorized');
    expect(await t.invoke('plugin:sql|close', { db: DB_URL })).toBe(true);
    await expect(t.invoke('plugin:sql|select', { db: DB_URL, query: 'SELECT 1', values: [] })).rejects.toBe(
      'database sqlite:tavelin.db is not loaded',
    );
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

describe('numberPlaceholders', () => {
  it('numbers ?, ?N and $N as SQLite does and leaves literals alone', () => {
    expect(numberPlaceholders("SELECT ?, '?', ?5, ?, $2 -- ?\n, \"$1\" /* ? */")).toEqual({
      text: "SELECT @p1, '?', @p5, @p6, @p2 -- ?\n, \"$1\" /* ? */",
      used: [1, 2, 5, 6],
    });
    expect(() => numberPlaceholders('SELECT :name')).toThrow('unsupported placeholder :name');
  });
});
