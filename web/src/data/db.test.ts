import { describe, expect, it } from 'vitest';
import { FakePageApi } from '../bridge/testing/fakePageApi';
import { SqlTestDatabase } from './testing/sqlTestDatabase';

describe('the page connection', () => {
  it('opens the database once before the first statement, and again after a failed open', async () => {
    const { execute, select } = await import('./db');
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
    await expect(select('SELECT 1 AS one')).rejects.toBe('database is locked');
    refuse = false;
    expect(await select('SELECT 1 AS one')).toEqual([{ one: 1 }]);
    await execute("INSERT INTO synced_kv (key, value) VALUES ('k', 'v')");
    expect(await select('SELECT value FROM synced_kv')).toEqual([{ value: 'v' }]);
    expect(api.calls.map((c) => c.cmd)).toEqual([
      'plugin:sql|load',
      'plugin:sql|load',
      'plugin:sql|select',
      'plugin:sql|execute',
      'plugin:sql|select',
    ]);
  });
});
