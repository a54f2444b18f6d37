import { describe, expect, it, vi } from 'vitest';
import { SqlTestDatabase } from './testing/sqlTestDatabase';

describe('the page connection', () => {
  it('opens the database once, shares a pending open, and tries again after a failed one', async () => {
    vi.resetModules();
    const { getDatabase, withWriteLock } = await import('./db');
    const { FakePageApi } = await import('../bridge/testing/fakePageApi');
    const sql = new SqlTestDatabase();
    let refuse = true;
    const api = new FakePageApi({
      sql,
      commands: {
        'plugin:sql|load': (args) => {
          if (refuse) throw 'database is locked';
          return sql.load(args);
        },
      },
    }).install();
    await expect(getDatabase()).rejects.toThrow('Failed to initialize database: database is locked');
    refuse = false;
    const [a, b] = await Promise.all([getDatabase(), getDatabase()]);
    expect(a).toBe(b);
    await withWriteLock((db) => db.execute("INSERT INTO synced_kv (key, value) VALUES ('k', 'v')"));
    expect(await (await getDatabase()).select('SELECT value FROM synced_kv')).toEqual([{ value: 'v' }]);
    expect(api.calls.map((c) => c.cmd)).toEqual(['plugin:sql|load', 'plugin:sql|load', 'plugin:sql|execute', 'plugin:sql|select']);
    sql.dispose();
  });

  it('writes only through the lock: the shared handle reads, and has no write even when cast', async () => {
    vi.resetModules();
    const { getDatabase, withWriteLock, writeTransaction } = await import('./db');
    const { FakePageApi } = await import('../bridge/testing/fakePageApi');
    const sql = new SqlTestDatabase();
    new FakePageApi({ sql }).install();
    const reader = await getDatabase();
    // @ts-expect-error the shared handle has no write
    expect(() => reader.execute("INSERT INTO synced_kv (key, value) VALUES ('a', '1')")).toThrow(TypeError);
    expect(() => (reader as unknown as { execute: (q: string) => unknown }).execute("INSERT INTO synced_kv (key, value) VALUES ('a', '1')")).toThrow(TypeError);
    await withWriteLock((db) => db.execute("INSERT INTO synced_kv (key, value) VALUES ('b', '2')"));
    await writeTransaction((db) => db.execute("INSERT INTO synced_kv (key, value) VALUES ('c', '3')"));
    expect(await reader.select('SELECT key FROM synced_kv ORDER BY key')).toEqual([{ key: 'b' }, { key: 'c' }]);
    sql.dispose();
  });

  it('keeps a write queued behind the writes before it, whatever their outcome', async () => {
    vi.resetModules();
    const { withWriteLock } = await import('./db');
    const order: string[] = [];
    let release: () => void = () => {};
    const first = withWriteLock(
      () =>
        new Promise<void>((_resolve, reject) => {
          release = () => reject(new Error('failed'));
          order.push('first starts');
        }),
    );
    const second = withWriteLock(async () => {
      order.push('second runs');
    });
    await new Promise((r) => setTimeout(r, 10));
    expect(order).toEqual(['first starts']);
    release();
    await expect(first).rejects.toThrow('failed');
    await second;
    expect(order).toEqual(['first starts', 'second runs']);
  });
});
