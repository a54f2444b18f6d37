// For tests of modules that keep synced settings but need no whole page: the fake page API over
// a SQL test database of the real schema, installed for every test of the file, so that each
// setting's mirror into `synced_kv` is really written. Without one, every mirror fails for want
// of a database, long after the test that started it, and its warning hides the ones that
// matter; with one, a mirror that fails does so for a reason worth reading.
import { afterAll, afterEach, beforeAll, beforeEach } from 'vitest';
import { FakePageApi } from '../../bridge/testing/fakePageApi';
import { cancelScheduledSync, withWriteLock } from '../index';
import { DB_URL, SqlTestDatabase } from './sqlTestDatabase';

export interface MirroredSettings {
  // Waits until every mirror started so far is written.
  settled(): Promise<void>;
  // The mirrored value of a key, null when no live row holds one.
  mirrored(key: string): Promise<string | null>;
}

export function mirrorSyncedSettings(): MirroredSettings {
  let sql: SqlTestDatabase | null = null;
  let api: FakePageApi | null = null;

  const settled = async () => {
    // A mirror opens the database, then writes on the page's write lock: a turn of the event loop,
    // then a pass through the lock, waits for every one started before.
    for (let i = 0; i < 3; i++) {
      await new Promise((r) => setTimeout(r, 0));
      await withWriteLock(async () => {});
    }
  };

  beforeAll(() => {
    sql = new SqlTestDatabase();
    api = new FakePageApi({ label: 'dashboard', sql });
  });
  beforeEach(() => {
    api!.install();
  });
  // Before the common set-up takes the bridge away.
  afterEach(async () => {
    await settled();
    cancelScheduledSync();
  });
  afterAll(() => {
    sql?.dispose();
  });

  return {
    settled,
    async mirrored(key) {
      await sql!.load({ db: DB_URL });
      const rows = (await sql!.select({ db: DB_URL, query: 'SELECT value FROM synced_kv WHERE key = ? AND deleted_at IS NULL', values: [key] })) as Array<{
        value: string | null;
      }>;
      return rows[0]?.value ?? null;
    },
  };
}
