import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { setUpServer } from './helpers.mjs';

const s = setUpServer();
beforeEach(async () => {
  await s.control('POST', '/config', { syncPageSize: 1000 });
});

// One device: a session and a sync call through the client library's functions client.
async function device(email) {
  const session = await s.session(email);
  const client = s.client();
  await client.auth.setSession(session);
  return {
    session,
    async sync(since, changes = {}) {
      const { data, error } = await client.functions.invoke('sync', { body: { since, changes } });
      if (error) throw error;
      return data;
    },
  };
}

const conv = (id, updated_at, title = id) => ({ id, title, created_at: 1, updated_at, deleted_at: null });

describe('sync store', () => {
  test("a pushed row reaches the user's other device, not other users", async () => {
    const laptop = await device('one@x.io');
    const desktop = await device('one@x.io');
    const stranger = await device('two@x.io');

    const pushed = await laptop.sync(0, { conversations: [conv('c1', 100)], kv: [{ id: 'stt_language', value: 'english', updated_at: 100, deleted_at: null }] });
    assert.deepEqual(pushed.changes, {}, 'the sender does not get its own rows back');
    assert.equal(pushed.complete, true);

    const pulled = await desktop.sync(0);
    assert.deepEqual(pulled.changes.conversations, [conv('c1', 100)]);
    assert.equal(pulled.changes.kv[0].value, 'english');
    assert.ok(pulled.serverTimestamp >= pushed.serverTimestamp);

    assert.deepEqual((await stranger.sync(0)).changes, {});
    // Nothing new after the cursor.
    assert.deepEqual((await desktop.sync(pulled.serverTimestamp)).changes, {});
  });

  test('conflicts: the larger clock wins, ties go to the later write, losers get the server copy', async () => {
    const a = await device('c@x.io');
    const b = await device('c@x.io');
    await a.sync(0, { conversations: [conv('x', 200, 'from A at 200'), conv('y', 50, 'A y')] });
    const cursorB = 0;

    // B edits x with an older clock: it loses and is told the winning copy at once.
    const stale = await b.sync(cursorB, { conversations: [conv('x', 150, 'from B at 150')] });
    const xs = stale.changes.conversations.filter((r) => r.id === 'x');
    assert.deepEqual(xs, [conv('x', 200, 'from A at 200')]);

    // Even with a cursor past the winner's stamp, a losing write hears about the winner.
    const late = await b.sync(stale.serverTimestamp, { conversations: [conv('x', 199, 'B again')] });
    assert.deepEqual(late.changes.conversations, [conv('x', 200, 'from A at 200')]);

    // Equal clock: the later write replaces the row; a newer clock too.
    await b.sync(late.serverTimestamp, { conversations: [conv('y', 50, 'B y, same clock')] });
    await b.sync(late.serverTimestamp, { conversations: [conv('x', 300, 'from B at 300')] });
    const stored = (await s.control('GET', '/sync?email=c@x.io')).changes.conversations;
    assert.deepEqual(stored.map((r) => [r.id, r.title]).sort(), [
      ['x', 'from B at 300'],
      ['y', 'B y, same clock'],
    ]);
    const back = await a.sync(0);
    assert.deepEqual(back.changes.conversations.map((r) => r.title).sort(), ['B y, same clock', 'from B at 300']);
  });

  test('tombstones replicate like any other row', async () => {
    const a = await device('t@x.io');
    const b = await device('t@x.io');
    const first = await a.sync(0, {
      messages: [{ id: 'm1', conversation_id: 'c', role: 'user', content: 'hi', timestamp: 1, attached_files: null, meta: null, updated_at: 10, deleted_at: null }],
    });
    const seen = await b.sync(0);
    await a.sync(first.serverTimestamp, { messages: [{ ...seen.changes.messages[0], updated_at: 20, deleted_at: 20 }] });
    const after = await b.sync(seen.serverTimestamp);
    assert.equal(after.changes.messages[0].deleted_at, 20);
  });

  test('pages: complete is false while more remain, and every row comes exactly once', async () => {
    const a = await device('p@x.io');
    const rows = Array.from({ length: 7 }, (_, i) => conv(`r${i}`, 100 + i));
    await a.sync(0, { conversations: rows });
    await s.control('POST', '/config', { syncPageSize: 3 });

    const b = await device('p@x.io');
    let since = 0;
    const got = [];
    const flags = [];
    for (let pass = 0; pass < 10; pass++) {
      const res = await b.sync(since);
      got.push(...(res.changes.conversations ?? []).map((r) => r.id));
      flags.push(res.complete);
      assert.ok(res.serverTimestamp > since || res.complete, 'the cursor moves on every incomplete page');
      since = res.serverTimestamp;
      if (res.complete) break;
    }
    assert.deepEqual(flags, [false, false, true]);
    assert.deepEqual(got.sort(), rows.map((r) => r.id).sort());
  });

  test('the server timestamp only grows, even when the wall clock goes back', async () => {
    const a = await device('clock@x.io');
    let t = Date.now() + 1000;
    s.ctx.now = () => t;
    const one = await a.sync(0, { kv: [{ id: 'k1', value: '1', updated_at: 1, deleted_at: null }] });
    t -= 60_000;
    const two = await a.sync(one.serverTimestamp, { kv: [{ id: 'k2', value: '2', updated_at: 1, deleted_at: null }] });
    assert.ok(two.serverTimestamp > one.serverTimestamp);
    const b = await device('clock@x.io');
    const fromOne = await b.sync(one.serverTimestamp);
    assert.deepEqual(
      fromOne.changes.kv.map((r) => r.id),
      ['k2'],
      'a row written after the clock went back is not skipped',
    );
    const idle = await b.sync(fromOne.serverTimestamp);
    assert.ok(idle.serverTimestamp >= fromOne.serverTimestamp);
  });

  test('malformed requests are refused whole, with a reason', async () => {
    const a = await device('bad@x.io');
    const cases = [
      [{ since: -1 }, '"since" must be a non-negative number'],
      [{ since: 'x' }, '"since" must be a non-negative number'],
      [{ since: 0, changes: [] }, '"changes" must be an object'],
      [{ since: 0, changes: { notes: [] } }, 'unknown table "notes" in "changes"'],
      [{ since: 0, changes: { conversations: [conv('ok', 1), { id: 'no-clock' }] } }, 'changes.conversations[1] has no numeric "updated_at"'],
      [{ since: 0, changes: { conversations: [{ updated_at: 1 }] } }, 'changes.conversations[0] has no "id"'],
    ];
    for (const [body, message] of cases) {
      const r = await s.req('POST', '/functions/v1/sync', { headers: { authorization: `Bearer ${a.session.access_token}` }, json: body });
      assert.equal(r.status, 400, JSON.stringify(body));
      assert.equal((await r.json()).error, message);
    }
    assert.deepEqual((await s.control('GET', '/sync?email=bad@x.io')).changes, {}, 'a refused request stores nothing');
  });

  test("a clock too far ahead of the server's is refused and named; the rest of the request is stored", async () => {
    const a = await device('ahead@x.io');
    const now = Date.now();
    s.ctx.now = () => now;
    const kv = (id, updated_at) => ({ id, value: id, updated_at, deleted_at: null });
    const cases = [
      // [row id, its clock, stored]
      ['now', now, true],
      ['four-minutes-ahead', now + 4 * 60_000, true],
      ['six-minutes-ahead', now + 6 * 60_000, false],
      ['year-2100', Date.UTC(2100, 0, 1), false],
      ['max-value', Number.MAX_VALUE, false],
    ];
    const res = await a.sync(0, { kv: cases.map(([id, clock]) => kv(id, clock)) });
    const stored = ((await s.control('GET', '/sync?email=ahead@x.io')).changes.kv ?? []).map((r) => r.id);
    assert.deepEqual(
      stored.sort(),
      cases
        .filter(([, , kept]) => kept)
        .map(([id]) => id)
        .sort(),
    );
    assert.deepEqual(
      res.refused.map((r) => [r.table, r.id]),
      cases.filter(([, , kept]) => !kept).map(([id]) => ['kv', id]),
    );
    for (const r of res.refused) assert.match(r.reason, /more than 5 minutes ahead of the server's clock.*check this device's date and time/);
  });

  test('a row stored with a clock from the future before that was refused wins no comparison', async () => {
    const a = await device('legacy@x.io');
    await a.sync(0, { conversations: [conv('x', 1, 'first')] });
    const hourAgo = Date.now() - 3_600_000;
    // As an older server stored it: a clock of 2100, stamped an hour ago.
    s.ctx.db
      .prepare("UPDATE sync_rows SET clock = ?, server_ts = ?, data = ? WHERE row_id = 'x'")
      .run(Date.UTC(2100, 0, 1), hourAgo, JSON.stringify(conv('x', Date.UTC(2100, 0, 1), 'from the wrong clock')));
    const res = await a.sync(Number.MAX_SAFE_INTEGER, { conversations: [conv('x', Date.now(), 'a correct edit')] });
    assert.deepEqual(res.changes, {}, 'the edit did not lose');
    assert.deepEqual(
      (await s.control('GET', '/sync?email=legacy@x.io')).changes.conversations.map((r) => r.title),
      ['a correct edit'],
    );
  });

  test('a request carries at most 5,000 rows', async () => {
    const a = await device('big@x.io');
    const rows = (n) => Array.from({ length: n }, (_, i) => ({ id: `k${i}`, value: 'v', updated_at: 1, deleted_at: null }));
    const over = await s.req('POST', '/functions/v1/sync', {
      headers: { authorization: `Bearer ${a.session.access_token}` },
      json: { since: 0, changes: { kv: rows(3000), messages: rows(2001) } },
    });
    assert.equal(over.status, 413);
    assert.match((await over.json()).error, /at most 5000 rows, this one 5001/);
    assert.deepEqual((await s.control('GET', '/sync?email=big@x.io')).changes, {});
    await a.sync(0, { kv: rows(5000) });
    assert.equal((await s.control('GET', '/sync?email=big@x.io')).changes.kv.length, 5000);
  });

  test('a large request is stored in batches: the server answers others meanwhile', async () => {
    const a = await device('batches@x.io');
    s.ctx.config.syncApplyBatch = 100;
    const total = 5000;
    const rows = Array.from({ length: total }, (_, i) => ({ id: `k${i}`, value: 'x'.repeat(200), updated_at: 1, deleted_at: null }));
    const count = () => s.ctx.db.prepare('SELECT count(*) AS n FROM sync_rows').get().n;
    let health = null;
    const real = s.ctx.now;
    // The first stored row sends a /health request; we note how many rows were stored by its answer.
    s.ctx.now = () => {
      if (!health && count() > 0) health = fetch(`${s.url}/health`).then((r) => [r.status, count()]);
      return real();
    };
    try {
      await a.sync(0, { kv: rows });
    } finally {
      s.ctx.config.syncApplyBatch = 500;
    }
    const [status, storedByThen] = await health;
    assert.equal(status, 200);
    assert.ok(storedByThen < total, `/health waited for all ${total} rows`);
    assert.equal(count(), total);
  });

  test('deleting the account removes its synced rows and ends its sessions', async () => {
    const a = await device('gone@x.io');
    await a.sync(0, { conversations: [conv('c', 1)] });
    const r = await s.req('POST', '/functions/v1/account-delete', { headers: { authorization: `Bearer ${a.session.access_token}` }, json: {} });
    assert.equal(r.status, 200);
    const after = await s.req('POST', '/functions/v1/sync', { headers: { authorization: `Bearer ${a.session.access_token}` }, json: { since: 0 } });
    assert.equal(after.status, 401);
    const again = await device('gone@x.io');
    assert.deepEqual((await again.sync(0)).changes, {});
  });
});
