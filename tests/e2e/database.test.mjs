// The local database in the real program: the first start creates and migrates tavelin.db in the
// configuration folder before any page loads; pages reach it through plugin:sql with their own
// connection each; a second start applies nothing and keeps the data.
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, profileEnv, startTavelin } from './lib/webdriver.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const DB = 'sqlite:tavelin.db';
const PROFILE = 'database';

const TABLES = ['_migrations', '_sync_meta', 'conversations', 'memories', 'messages', 'sessions', 'sync_state', 'synced_kv', 'system_prompts'];
const TRIGGER_COUNT = 12;
// Every migration the program carries, by the numbers its files start with.
const MIGRATIONS = readdirSync(path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../src/database/migrations'))
  .filter((f) => /^\d+_.*\.sql$/.test(f))
  .map((f) => Number.parseInt(f, 10))
  .sort((a, b) => a - b);
let firstInstall = null; // the bookkeeping rows as the first start wrote them

async function sql(s, command, query, values = []) {
  const r = await s.invoke(`plugin:sql|${command}`, { db: DB, query, values });
  assert.equal(r.ok, true, `${command} ${query}: ${r.error}`);
  return r.value;
}

describe('the database on a first start', () => {
  let run;
  let s;
  let windows;

  before(async () => {
    run = await startTavelin({ profile: PROFILE });
    s = run.session;
    // The dashboard is created by the set-up hook, a moment after the overlay.
    const deadline = Date.now() + 10_000;
    do {
      windows = await s.windowsByLabel();
    } while (!(windows.main && windows.dashboard) && Date.now() < deadline);
    assert.ok(windows.main && windows.dashboard, `windows: ${Object.keys(windows)}`);
  });

  after(async () => {
    await run?.stop();
  });

  test('tavelin.db exists in the configuration folder with the full schema', async () => {
    const file = path.join(profileEnv(PROFILE).XDG_CONFIG_HOME, 'com.tavelin.desktop', 'tavelin.db');
    assert.ok(existsSync(file), `${file} should exist`);

    await s.switchTo(windows.main);
    assert.deepEqual(await s.invoke('plugin:sql|load', { db: DB }), { ok: true, value: DB });
    const tables = await sql(s, 'select', "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    assert.deepEqual(
      tables.map((r) => r.name),
      TABLES,
    );
    const [{ n }] = await sql(s, 'select', "SELECT count(*) AS n FROM sqlite_master WHERE type = 'trigger'");
    assert.equal(n, TRIGGER_COUNT);
    assert.deepEqual(await sql(s, 'select', 'SELECT id, applying FROM _sync_meta'), [{ id: 1, applying: 0 }]);
    assert.deepEqual(await sql(s, 'select', 'PRAGMA journal_mode'), [{ journal_mode: 'wal' }]);
    firstInstall = await sql(s, 'select', 'SELECT version, installed_on FROM _migrations WHERE success = 1 ORDER BY version');
    assert.ok(MIGRATIONS.length >= 14, `migrations found: ${MIGRATIONS}`);
    assert.deepEqual(
      firstInstall.map((r) => r.version),
      MIGRATIONS,
    );
  });

  test('a write from one window is read by another, and a transaction stays with its window', async () => {
    await s.switchTo(windows.main);
    await s.invoke('plugin:sql|load', { db: DB });
    assert.deepEqual(await sql(s, 'execute', 'INSERT INTO system_prompts (name, prompt) VALUES ($1, $2)', ['Coach', 'Be brief']), [1, 1]);
    await sql(s, 'execute', 'BEGIN');
    await sql(s, 'execute', "INSERT INTO synced_kv (key, value) VALUES ('stt_language', 'en')");

    await s.switchTo(windows.dashboard);
    await s.invoke('plugin:sql|load', { db: DB });
    const personas = await sql(s, 'select', 'SELECT name, length(sync_id) AS n, dirty FROM system_prompts');
    assert.deepEqual(personas, [{ name: 'Coach', n: 32, dirty: 1 }]);
    assert.deepEqual(await sql(s, 'select', 'SELECT count(*) AS n FROM synced_kv'), [{ n: 0 }]);

    await s.switchTo(windows.main);
    await sql(s, 'execute', 'COMMIT');
    await s.switchTo(windows.dashboard);
    assert.deepEqual(await sql(s, 'select', 'SELECT value FROM synced_kv'), [{ value: 'en' }]);
  });

  test('page SQL cannot reach another file and constraint errors arrive as SQLite words them', async () => {
    await s.switchTo(windows.main);
    const other = await s.invoke('plugin:sql|load', { db: 'sqlite:other.db' });
    assert.equal(other.ok, false);
    assert.match(other.error, /only sqlite:tavelin\.db can be loaded/);
    await s.invoke('plugin:sql|load', { db: DB });
    const attach = await s.invoke('plugin:sql|execute', { db: DB, query: "ATTACH DATABASE '/tmp/x.db' AS x", values: [] });
    assert.deepEqual(attach, { ok: false, error: 'not authorized: no other database file can be attached', errorType: 'string' });
    const bookkeeping = await s.invoke('plugin:sql|execute', { db: DB, query: 'DELETE FROM _migrations', values: [] });
    assert.deepEqual(bookkeeping, {
      ok: false,
      error: 'not authorized: the migration bookkeeping table _migrations is read-only',
      errorType: 'string',
    });
    const fk = await s.invoke('plugin:sql|execute', {
      db: DB,
      query: "INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m', 'none', 'user', '', 0)",
      values: [],
    });
    assert.deepEqual(fk, { ok: false, error: 'FOREIGN KEY constraint failed', errorType: 'string' });
  });

  test('a page that reloads in a transaction leaves no lock behind', async () => {
    await s.switchTo(windows.dashboard);
    await s.invoke('plugin:sql|load', { db: DB });
    await sql(s, 'execute', 'BEGIN IMMEDIATE');
    await sql(s, 'execute', "INSERT INTO synced_kv (key, value) VALUES ('unsaved', 'x')");
    await s.executeSync('setTimeout(() => location.reload(), 0); return true;');
    // The new page has the bridge again once it is loaded.
    const deadline = Date.now() + 10_000;
    while ((await s.executeSync('return !!window.__TAVELIN__ && document.readyState === "complete";').catch(() => false)) !== true) {
      assert.ok(Date.now() < deadline, 'the dashboard did not load again');
      await new Promise((r) => setTimeout(r, 50));
    }
    await s.switchTo(windows.main);
    await s.invoke('plugin:sql|load', { db: DB });
    const started = Date.now();
    await sql(s, 'execute', "INSERT INTO synced_kv (key, value) VALUES ('after-reload', 'y')");
    assert.ok(Date.now() - started < 4000, "the write waited for the reloaded page's lock");
    assert.deepEqual(await sql(s, 'select', "SELECT key FROM synced_kv WHERE key IN ('unsaved', 'after-reload')"), [{ key: 'after-reload' }]);
  });
});

test('a second start applies nothing and keeps the data', async () => {
  const run = await startTavelin({ profile: PROFILE });
  try {
    const s = run.session;
    await s.switchToLabel('main');
    await s.invoke('plugin:sql|load', { db: DB });
    assert.ok(firstInstall, 'the first-start tests must have run');
    const rows = await sql(s, 'select', 'SELECT version, installed_on FROM _migrations ORDER BY version');
    assert.deepEqual(rows, firstInstall, 'no migration may be applied again');
    assert.deepEqual(await sql(s, 'select', 'SELECT name FROM system_prompts'), [{ name: 'Coach' }]);
  } finally {
    await run.stop();
  }
});
