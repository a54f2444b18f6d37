// What the program leaves in a new user's home on its first starts: its folders and databases
// are the user's alone (an older install's open ones are tightened), and the start-at-login
// entry starts the program the way it was started, through make run's launcher when that
// started it.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, lstatSync, readFileSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { eventually } from './lib/eventually.mjs';
import { describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, profileEnv, startTavelin } from './lib/webdriver.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const PROFILE = 'firstrun';
// What make run's scripts/run.sh names itself as; the entry only writes it down.
const LAUNCHER = '/home/someone/src/tavelin checkout/scripts/run.sh';

const mode = (p) => statSync(p).mode & 0o777;

// Every file and folder below `dir` (links not followed) with its permission bits.
function tree(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const p = path.join(dir, name);
    const st = lstatSync(p);
    if (st.isSymbolicLink()) continue;
    out.push({ path: p, mode: st.mode & 0o777 });
    if (st.isDirectory()) out.push(...tree(p));
  }
  return out;
}

describe("a new user's first starts", () => {
  const env = profileEnv(PROFILE);
  const config = path.join(env.XDG_CONFIG_HOME, 'com.tavelin.desktop');
  const data = path.join(env.XDG_DATA_HOME, 'com.tavelin.desktop');
  const entry = path.join(env.XDG_CONFIG_HOME, 'autostart', 'tavelin.desktop');

  test('the folders are 0700, the database 0600, and login starts the program through its launcher', async () => {
    const run = await startTavelin({ profile: PROFILE, env: { TAVELIN_LAUNCHER: LAUNCHER } });
    try {
      await run.session.switchToLabel('main');
      // The page sets start at login up once, a moment after it loads.
      const text = await eventually(() => existsSync(entry) && readFileSync(entry, 'utf8'), { what: 'the login entry' });
      const exec = text.split('\n').filter((l) => l.startsWith('Exec='));
      assert.deepEqual(exec, [`Exec="${LAUNCHER}" "${TAVELIN_BIN}"`]);

      assert.equal(mode(config), 0o700);
      assert.equal(mode(data), 0o700);
      assert.equal(mode(path.join(data, 'webview')), 0o700);
      const db = path.join(config, 'tavelin.db');
      for (const file of [db, `${db}-wal`, `${db}-shm`]) assert.equal(mode(file), 0o600, file);

      // The pages' local storage (it holds the session) and the rest of the web view's data are
      // made the user's alone as they are written, not only at the next start.
      await run.session.executeSync("localStorage.setItem('firstrun_probe', 'x'.repeat(4096)); return true;");
      const webview = path.join(data, 'webview');
      await eventually(() => tree(webview).some((e) => e.path.includes(`${path.sep}localstorage${path.sep}`) && e.path.endsWith('.localstorage')), {
        what: 'the local-storage database',
      });
      const open = tree(webview)
        .filter((e) => e.mode !== (statSync(e.path).isDirectory() ? 0o700 : 0o600))
        .map((e) => `${e.path} ${e.mode.toString(8)}`);
      assert.deepEqual(open, []);
    } finally {
      await run.stop();
    }
  });

  test("an older install's open folders and files are tightened at the next start, and keep their data", async () => {
    // As an older build left them: folders 0755, files 0644.
    for (const dir of [config, data]) {
      chmodSync(dir, 0o755);
      for (const e of tree(dir)) chmodSync(e.path, statSync(e.path).isDirectory() ? 0o755 : 0o644);
    }
    const localStorage = tree(data).filter((e) => e.path.includes(`${path.sep}localstorage${path.sep}`));
    assert.ok(localStorage.length > 0, 'the first start kept local storage');

    const run = await startTavelin({ profile: PROFILE, env: { TAVELIN_LAUNCHER: LAUNCHER } });
    try {
      await run.session.switchToLabel('main');
      // What the first start stored is still there.
      const stored = await run.session.executeSync("return localStorage.getItem('autostart_initialized');");
      assert.equal(stored, 'true');
      const open = [config, data, ...tree(config).map((e) => e.path), ...tree(data).map((e) => e.path)]
        .filter((p) => existsSync(p) && (mode(p) & 0o077) !== 0)
        .map((p) => `${p} ${mode(p).toString(8)}`);
      assert.deepEqual(open, []);
      for (const e of localStorage) if (existsSync(e.path)) assert.equal(mode(e.path), statSync(e.path).isDirectory() ? 0o700 : 0o600);
    } finally {
      await run.stop();
    }
  });
});
