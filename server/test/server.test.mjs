import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { ConfigError, loadConfig } from '../src/config.js';
import { resolvePublicPath } from '../src/storage.js';
import { CONTROL_HEADER, CONTROL_SECRET, KEY, quiet, startServer } from './helpers.mjs';

const MAIN = fileURLToPath(new URL('../src/main.js', import.meta.url));
const WITH_SERVER = fileURLToPath(new URL('../with-server.sh', import.meta.url));
const APP = 'tavelin://localhost';

describe('CORS and public storage', () => {
  let s;
  let unquiet;
  let dir;
  before(async () => {
    unquiet = quiet();
    dir = mkdtempSync(path.join(os.tmpdir(), 'tavelin-server-test-'));
    mkdirSync(path.join(dir, 'downloads'));
    writeFileSync(path.join(dir, 'downloads', 'latest.json'), '{"version":"1.2.0"}');
    writeFileSync(path.join(dir, 'secret.txt'), 'outside the buckets');
    s = await startServer({ args: { publicDir: dir } });
  });
  after(async () => {
    await s.close();
    rmSync(dir, { recursive: true, force: true });
    unquiet();
  });

  test('preflight and replies carry the app origin on every path', async () => {
    const paths = ['/auth/v1/otp', '/rest/v1/companies', '/functions/v1/chat', '/storage/v1/object/public/downloads/latest.json', '/nothing'];
    for (const p of paths) {
      const pre = await fetch(`${s.url}${p}`, {
        method: 'OPTIONS',
        headers: { origin: APP, 'access-control-request-method': 'POST', 'access-control-request-headers': 'authorization, apikey, content-type, x-client-info' },
      });
      assert.equal(pre.status, 204, p);
      assert.equal(pre.headers.get('access-control-allow-origin'), APP, p);
      assert.match(pre.headers.get('access-control-allow-methods'), /POST/);
      assert.equal(pre.headers.get('access-control-allow-headers'), 'authorization, apikey, content-type, x-client-info');

      const r = await fetch(`${s.url}${p}`, { headers: { origin: APP, apikey: KEY } });
      assert.equal(r.headers.get('access-control-allow-origin'), APP, `${p} reply`);
      assert.match(r.headers.get('access-control-expose-headers'), /Content-Range/);
    }
  });

  test('another origin gets no CORS grant', async () => {
    const pre = await fetch(`${s.url}/rest/v1/companies`, {
      method: 'OPTIONS',
      headers: { origin: 'https://evil.example', 'access-control-request-method': 'GET' },
    });
    assert.equal(pre.headers.get('access-control-allow-origin'), null);
    const r = await fetch(`${s.url}/rest/v1/companies`, { headers: { origin: 'https://evil.example', apikey: KEY } });
    assert.equal(r.headers.get('access-control-allow-origin'), null);
  });

  test('the update manifest is served from the folder, without a key; nothing outside it is', async () => {
    const r = await fetch(`${s.url}/storage/v1/object/public/downloads/latest.json`);
    assert.equal(r.status, 200);
    assert.equal(r.headers.get('content-type'), 'application/json');
    assert.deepEqual(await r.json(), { version: '1.2.0' });
    for (const p of ['downloads/missing.json', 'downloads/..%2Fsecret.txt', '..%2Fsecret.txt/x', 'downloads', 'secret.txt']) {
      const miss = await fetch(`${s.url}/storage/v1/object/public/${p}`);
      assert.equal(miss.status, 404, p);
    }
    assert.equal((await fetch(`${s.url}/storage/v1/object/public/downloads/latest.json`, { method: 'DELETE' })).status, 405);
  });

  test('path resolution stays inside the folder', () => {
    const root = '/srv/public';
    const cases = [
      ['downloads/latest.json', '/srv/public/downloads/latest.json'],
      ['downloads/a%20b.json', '/srv/public/downloads/a b.json'],
      ['downloads/../x', null],
      ['downloads/%2e%2e/x', null],
      ['downloads/a%2Fb', null],
      ['downloads//x', null],
      ['downloads/%00', null],
      ['latest.json', null],
    ];
    for (const [rest, want] of cases) assert.equal(resolvePublicPath(root, rest), want, rest);
    assert.equal(resolvePublicPath(null, 'downloads/latest.json'), null);
  });

  test('an oversized body is refused with 413', async () => {
    const big = Buffer.alloc(s.ctx.config.maxBodyBytes + 1);
    const session = await s.session('big@x.io');
    const r = await fetch(`${s.url}/functions/v1/stt`, {
      method: 'POST',
      headers: { apikey: KEY, authorization: `Bearer ${session.access_token}`, 'content-type': 'audio/wav' },
      body: big,
    }).catch((err) => ({ status: `connection closed: ${err.message}` }));
    assert.equal(r.status, 413);
  });
});

describe('settings', () => {
  test('test mode binds to loopback only; bad values are refused with a reason', () => {
    const cases = [
      [{ testMode: true, host: '0.0.0.0' }, {}, /loopback/],
      [{ port: '70000' }, {}, /port must be a whole number/],
      [{}, { TAVELIN_AI_BASE_URL: 'ftp://x' }, /TAVELIN_AI_BASE_URL/],
      [{}, { TAVELIN_SERVER_JWT_EXPIRY: '2' }, /TAVELIN_SERVER_JWT_EXPIRY/],
    ];
    for (const [args, env, message] of cases) {
      assert.throws(
        () => loadConfig(args, { HOME: '/h', ...env }),
        (err) => err instanceof ConfigError && message.test(err.message),
      );
    }
    const c = loadConfig({}, { HOME: '/h', XDG_DATA_HOME: '/d', TAVELIN_BACKEND_KEY: 'k2', TAVELIN_SERVER_PORT: '5000' });
    assert.equal(c.dataDir, '/d/com.tavelin.desktop-server');
    assert.equal(c.publishableKey, 'k2');
    assert.equal(c.port, 5000);
    assert.equal(c.host, '127.0.0.1');
    assert.equal(loadConfig({}, { HOME: '/h' }).dataDir, '/h/.local/share/com.tavelin.desktop-server');
  });
});

// The program as `make run` and the end-to-end helper start it.
function startProcess(args, env = {}) {
  const child = spawn(process.execPath, [MAIN, ...args], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.on('data', (d) => {
    out += d;
  });
  child.stderr.on('data', (d) => {
    out += d;
  });
  const listening = new Promise((resolve, reject) => {
    const check = () => {
      const m = /listening on (http:\/\/\S+)/.exec(out);
      if (m) resolve(m[1]);
    };
    child.stdout.on('data', check);
    child.on('exit', (code) => reject(new Error(`server exited with ${code}: ${out}`)));
  });
  return {
    child,
    listening,
    output: () => out,
    async stop() {
      if (child.exitCode !== null) return child.exitCode;
      child.kill('SIGTERM');
      return new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    },
  };
}

describe('the server process', () => {
  let dataDir;
  before(() => {
    dataDir = mkdtempSync(path.join(os.tmpdir(), 'tavelin-server-data-'));
  });
  after(() => rmSync(dataDir, { recursive: true, force: true }));

  test('prints the code on standard output; keeps data and its secret across restarts', async () => {
    const env = { TAVELIN_SERVER_DATA_DIR: dataDir, TAVELIN_SERVER_PORT: '0' };
    const first = startProcess([], env);
    try {
      const url = await first.listening;
      const otp = await fetch(`${url}/auth/v1/otp`, { method: 'POST', headers: { apikey: KEY, 'content-type': 'application/json' }, body: '{"email":"me@x.io"}' });
      assert.equal(otp.status, 200);
      await new Promise((r) => setTimeout(r, 50));
      const code = /sign-in code for me@x\.io: (\d{8})/.exec(first.output())?.[1];
      assert.ok(code, first.output());
      assert.equal((await fetch(`${url}/__control/health`)).status, 404, 'no control interface outside test mode');
      const session = await (
        await fetch(`${url}/auth/v1/verify`, {
          method: 'POST',
          headers: { apikey: KEY, 'content-type': 'application/json' },
          body: JSON.stringify({ email: 'me@x.io', token: code, type: 'email' }),
        })
      ).json();
      assert.equal(await first.stop(), 0);

      const secret = path.join(dataDir, 'jwt-secret');
      assert.equal(statSync(secret).mode & 0o777, 0o600);

      const second = startProcess([], env);
      try {
        const url2 = await second.listening;
        const user = await fetch(`${url2}/auth/v1/user`, { headers: { apikey: KEY, authorization: `Bearer ${session.access_token}` } });
        assert.equal(user.status, 200, 'the token signed before the restart still verifies');
        const refreshed = await fetch(`${url2}/auth/v1/token?grant_type=refresh_token`, {
          method: 'POST',
          headers: { apikey: KEY, 'content-type': 'application/json' },
          body: JSON.stringify({ refresh_token: session.refresh_token }),
        });
        assert.equal(refreshed.status, 200);
      } finally {
        assert.equal(await second.stop(), 0);
      }
    } finally {
      await first.stop();
    }
  });

  test('test mode: control interface on, nothing written to disk', async () => {
    const p = startProcess(['--test-mode', '--port', '0'], { TAVELIN_SERVER_DATA_DIR: '', TAVELIN_SERVER_CONTROL_SECRET: CONTROL_SECRET });
    try {
      const url = await p.listening;
      assert.match(p.output(), /test mode, data in memory/);
      assert.equal((await fetch(`${url}/__control/health`, { headers: { [CONTROL_HEADER]: CONTROL_SECRET } })).status, 200);
    } finally {
      assert.equal(await p.stop(), 0);
    }
  });

  test("test mode comes only with the flag and the run's secret, never from an inherited environment", async () => {
    const inherited = { TAVELIN_SERVER_DATA_DIR: dataDir, TAVELIN_SERVER_PORT: '0', TAVELIN_SERVER_TEST_MODE: '1', TAVELIN_SERVER_CONTROL_SECRET: CONTROL_SECRET };
    const plain = startProcess([], inherited);
    try {
      const url = await plain.listening;
      assert.doesNotMatch(plain.output(), /test mode/);
      assert.equal((await fetch(`${url}/__control/health`, { headers: { [CONTROL_HEADER]: CONTROL_SECRET } })).status, 404);
    } finally {
      assert.equal(await plain.stop(), 0);
    }
    const noSecret = startProcess(['--test-mode', '--port', '0'], { TAVELIN_SERVER_CONTROL_SECRET: '' });
    await noSecret.listening.catch(() => {});
    assert.equal(await noSecret.stop(), 2);
    assert.match(noSecret.output(), /test mode needs TAVELIN_SERVER_CONTROL_SECRET/);
  });

  test("`make run`'s starter never runs the server in test mode", async () => {
    // The program it starts asks the server for its control interface and says what it got.
    const probe = `fetch(process.env.TAVELIN_BACKEND_URL + '/__control/health', { headers: { '${CONTROL_HEADER}': '${CONTROL_SECRET}' } })
      .then((r) => { console.log('control answered ' + r.status); })`;
    const child = spawn(WITH_SERVER, [process.execPath, '-e', probe], {
      env: {
        ...process.env,
        TAVELIN_BACKEND_URL: '',
        TAVELIN_SERVER_DATA_DIR: dataDir,
        TAVELIN_SERVER_PORT: '0',
        TAVELIN_SERVER_TEST_MODE: '1',
        TAVELIN_SERVER_CONTROL_SECRET: CONTROL_SECRET,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (out += d));
    const code = await new Promise((resolve) => child.on('exit', resolve));
    assert.equal(code, 0, out);
    assert.match(out, /control answered 404/);
    assert.doesNotMatch(out, /test mode/);
  });

  test('the data folder is 0700 and the database 0600, also when an earlier start left them open', async () => {
    const cases = [
      ['a new folder', null],
      ['an open folder and database', 0o755],
    ];
    for (const [what, openMode] of cases) {
      const dir = path.join(mkdtempSync(path.join(os.tmpdir(), 'tavelin-server-perms-')), 'data');
      try {
        if (openMode !== null) {
          mkdirSync(dir, { mode: openMode });
          chmodSync(dir, openMode);
          for (const f of ['server.db', 'server.db-wal', 'server.db-shm']) writeFileSync(path.join(dir, f), '', { mode: 0o644 });
        }
        const p = startProcess([], { TAVELIN_SERVER_DATA_DIR: dir, TAVELIN_SERVER_PORT: '0' });
        try {
          const url = await p.listening;
          await fetch(`${url}/auth/v1/otp`, { method: 'POST', headers: { apikey: KEY, 'content-type': 'application/json' }, body: '{"email":"p@x.io"}' });
          assert.equal(statSync(dir).mode & 0o777, 0o700, what);
          for (const f of ['server.db', 'server.db-wal', 'server.db-shm']) {
            assert.equal(statSync(path.join(dir, f)).mode & 0o777, 0o600, `${what}: ${f}`);
          }
        } finally {
          assert.equal(await p.stop(), 0);
        }
      } finally {
        rmSync(path.dirname(dir), { recursive: true, force: true });
      }
    }
  });

  test('a refused setting ends the start with a message and status 2', async () => {
    const p = startProcess(['--test-mode', '--host', '0.0.0.0']);
    await p.listening.catch(() => {});
    assert.equal(await p.stop(), 2);
    assert.match(p.output(), /test mode listens on loopback addresses only/);
  });
});
