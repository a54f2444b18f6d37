// @vitest-environment node
// The SQL runner's worker over the real engine (sql.js under Node stands in for the one it loads
// from the runtime's folder): the image of the sample database it makes or is lent, and the day
// its data is of.
import initSqlJs, { type SqlJsStatic } from 'sql.js';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { sampleDatabase, sampleImage } from './sqlEngine';
import type { RuntimeWorkerReply, RuntimeWorkerRequest } from './types';

type Scope = {
  onmessage: ((event: { data: RuntimeWorkerRequest }) => void) | null;
  postMessage: (reply: RuntimeWorkerReply) => void;
  importScripts: (...urls: string[]) => void;
  initSqlJs: () => Promise<SqlJsStatic>;
};
const scope = globalThis as unknown as Scope;

let engine: SqlJsStatic;
beforeAll(async () => {
  engine = await initSqlJs();
});

// A worker of its own (the module afresh), and what it posts.
async function worker() {
  const posted: RuntimeWorkerReply[] = [];
  scope.postMessage = (reply) => posted.push(reply);
  vi.resetModules();
  await import('./sql.worker');
  const next = async (type: RuntimeWorkerReply['type']) => {
    await vi.waitFor(() => expect(posted.some((r) => r.type === type || r.type === 'failed')).toBe(true));
    return posted.find((r) => r.type === type || r.type === 'failed')!;
  };
  return {
    load: async (extra: { snapshot?: Uint8Array; makeSnapshot?: boolean }) => {
      scope.onmessage?.({ data: { type: 'load', baseUrl: 'tavelin://localhost/vendor/sql.js/1/', ...extra } });
      return next('ready');
    },
    run: async (code: string) => {
      scope.onmessage?.({ data: { type: 'run', code } });
      return next('result');
    },
  };
}

// An image of the sample database with a fifth plan, so that a run shows whether it ran on it.
function markedImage(): Uint8Array {
  const db = sampleDatabase(engine);
  db.exec("INSERT INTO plans VALUES ('marked', 1)");
  const image = sampleImage(db);
  db.close();
  return image;
}

const PLANS = 'SELECT count(*) AS n FROM plans;';
const plans = (n: number) => ({ type: 'result', ok: true, stdout: `n\n-\n${n}\n(1 row)`, stderr: '' });

beforeEach(() => {
  scope.importScripts = () => {};
  scope.initSqlJs = () => initSqlJs();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2031-03-14T12:00:00Z'));
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the SQL worker', () => {
  it('asked for an image, builds the database and hands back an image of it before anything runs', async () => {
    const w = await worker();
    const ready = await w.load({ makeSnapshot: true });
    expect(ready.type).toBe('ready');
    const image = (ready as { snapshot?: Uint8Array }).snapshot;
    expect(image).toBeInstanceOf(Uint8Array);
    const copy = new engine.Database(image);
    expect(copy.exec('SELECT count(*) FROM users')[0]?.values).toEqual([[122]]);
    copy.close();
    expect(await w.run("INSERT INTO plans VALUES ('x', 2); " + PLANS)).toEqual(plans(5));
    // The run changed its own database only: the image is as it was handed back.
    const after = new engine.Database(image);
    expect(after.exec('SELECT count(*) FROM plans')[0]?.values).toEqual([[4]]);
    after.close();
  });

  it('lent an image of today, runs on a copy of it and hands the same image back; not asked, hands none', async () => {
    const image = markedImage();
    const lent = await worker();
    expect(await lent.load({ snapshot: image })).toEqual({ type: 'ready', snapshot: image });
    expect(await lent.run(PLANS)).toEqual(plans(5));

    const plain = await worker();
    expect(await plain.load({ makeSnapshot: false })).toEqual({ type: 'ready' });
    expect(await plain.run(PLANS)).toEqual(plans(4));
  });

  it("lent an image of the day before, builds today's data and hands back an image of it", async () => {
    vi.setSystemTime(new Date('2031-03-14T23:59:00Z'));
    const image = markedImage();
    vi.setSystemTime(new Date('2031-03-15T00:01:00Z'));
    const w = await worker();
    const ready = await w.load({ snapshot: image });
    const fresh = (ready as { snapshot?: Uint8Array }).snapshot;
    expect(fresh).toBeInstanceOf(Uint8Array);
    expect(fresh).not.toBe(image);
    const copy = new engine.Database(fresh);
    expect(copy.exec('SELECT max(signup_date), count(*) FROM users')[0]?.values).toEqual([['2031-03-14', 122]]);
    copy.close();
    expect(await w.run(PLANS)).toEqual(plans(4));
  });

  it('a database that waited into the next day for its run is built again; one of the same day is not', async () => {
    vi.setSystemTime(new Date('2031-03-14T08:00:00Z'));
    const sameDay = await worker();
    await sameDay.load({ snapshot: markedImage() });
    vi.setSystemTime(new Date('2031-03-14T23:59:30Z'));
    expect(await sameDay.run(PLANS)).toEqual(plans(5));

    const overnight = await worker();
    await overnight.load({ snapshot: markedImage() });
    vi.setSystemTime(new Date('2031-03-15T00:00:30Z'));
    expect(await overnight.run(PLANS + ' SELECT max(signup_date) AS d FROM users;')).toEqual({
      type: 'result',
      ok: true,
      stdout: '-- result 1\nn\n-\n4\n(1 row)\n\n-- result 2\nd\n----------\n2031-03-14\n(1 row)',
      stderr: '',
    });
  });
});
