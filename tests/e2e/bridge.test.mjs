// The command bridge in the real program: byte arguments cross as bytes (every kind a page may
// pass, several in one call), calls keep their order around an upload, the upload address takes
// nothing without the window's key, a call nested too deep is refused without harm, and a write
// sent just before exit_app lands.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from './lib/test.mjs';
import { APP_VERSION, startTavelin } from './lib/webdriver.mjs';

describe('the bridge', () => {
  let run;
  let s;
  let dir;

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'tavelin-bridge-'));
    run = await startTavelin({ profile: 'bridge' });
    s = run.session;
    await s.switchToLabel('main');
  });

  after(async () => {
    await run?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test('byte arguments of every kind arrive as their bytes', async () => {
    // Each kind the page builds from the same bytes 0..255 (and a view that starts inside its
    // buffer, so the offset counts); a plain number array still works.
    const kinds = {
      uint8: 'new Uint8Array(bytes)',
      arrayBuffer: 'new Uint8Array(bytes).buffer',
      offsetView: '(() => { const b = new Uint8Array(bytes.length + 8); b.set(bytes, 5); return b.subarray(5, 5 + bytes.length); })()',
      dataView: 'new DataView(new Uint8Array(bytes).buffer)',
      numbers: 'bytes',
    };
    const expected = Buffer.from(Array.from({ length: 256 }, (_, i) => i));
    for (const [kind, expr] of Object.entries(kinds)) {
      const path = join(dir, `${kind}.bin`);
      const r = await s.executeSync(
        `const [path] = arguments;
         const bytes = Array.from({ length: 256 }, (_, i) => i);
         return window.__TAVELIN__.invoke('write_file_bytes', { path, contents: ${expr} })
           .then(() => 'ok', (e) => String(e));`,
        [path],
      );
      assert.equal(r, 'ok', kind);
      assert.deepEqual(readFileSync(path), expected, kind);
    }
  });

  test('a large write crosses as bytes', async () => {
    const path = join(dir, 'large.bin');
    const r = await s.executeSync(
      `const [path] = arguments;
       const bytes = new Uint8Array(8 * 1024 * 1024);
       for (let i = 0; i < bytes.length; i += 4093) bytes[i] = (i / 4093) & 255;
       return window.__TAVELIN__.invoke('write_file_bytes', { path, contents: bytes }).then(() => 'ok', (e) => String(e));`,
      [path],
    );
    assert.equal(r, 'ok');
    const got = readFileSync(path);
    assert.equal(got.length, 8 * 1024 * 1024);
    for (let i = 0; i < got.length; i += 4093) assert.equal(got[i], (i / 4093) & 255, `byte ${i}`);
  });

  test('calls keep their order around one that carries bytes, and bytes go back to pages as numbers', async () => {
    const event = `e2e-order-${randomUUID().slice(0, 8)}`;
    const got = await s.executeSync(
      `const [event] = arguments;
       const seen = [];
       return window.__TAVELIN__.listen(event, (e) => seen.push(e.payload)).then((unlisten) => {
         const emit = (payload) => window.__TAVELIN__.invoke('plugin:event|emit', { event, payload });
         const big = new Uint8Array(256 * 1024).fill(7);
         // Not awaited one by one: the second and third must not overtake the upload.
         return Promise.all([emit({ n: 1, b: new Uint8Array([1, 2, 3]), big }), emit({ n: 2 }), emit({ n: 3 })])
           .then(() => new Promise((done) => {
             const check = () => (seen.length >= 3 ? done() : setTimeout(check, 20));
             check();
           }))
           .then(() => {
             unlisten();
             return seen.map((p) => (p.b ? { n: p.n, b: p.b, big: p.big.length } : { n: p.n }));
           });
       });`,
      [event],
    );
    assert.deepEqual(got, [{ n: 1, b: [1, 2, 3], big: 256 * 1024 }, { n: 2 }, { n: 3 }]);
  });

  test("the upload address takes bytes only under the window's own key", async () => {
    // What a frame of the window could send there: the address without the key the page's
    // bridge knows, or with a guessed one.
    const answers = await s.executeSync(
      `const post = (path) => fetch('tavelin://localhost' + path + '?size=3', { method: 'POST', body: new Uint8Array([1, 2, 3]) })
         .then((r) => r.text().then((t) => r.status + ' ' + (/^[0-9a-f]{32}$/.test(t) ? 'a token' : 'no token')), (e) => String(e));
       return Promise.all(['/.bridge/upload', '/.bridge/upload/', '/.bridge/upload/0123456789abcdef0123456789abcdef'].map(post));`,
    );
    // Without a key the address is no upload at all (the page is served, as for any route).
    assert.deepEqual(answers, ['200 no token', '403 no token', '403 no token']);
    // The page's own byte calls still go through.
    const path = join(dir, 'after.bin');
    const r = await s.executeSync(
      `const [path] = arguments;
       return window.__TAVELIN__.invoke('write_file_bytes', { path, contents: new Uint8Array([7, 8]) }).then(() => 'ok', (e) => String(e));`,
      [path],
    );
    assert.equal(r, 'ok');
    assert.deepEqual([...readFileSync(path)], [7, 8]);
  });

  test('a call nested too deep is refused with the argument error, and the program goes on', async () => {
    // The page reaches the program only through the bridge, so the call is as deep as the web
    // view's own encoder writes (the reader's tests send 100,000 levels as text).
    const r = await s.executeSync(
      `let x = [];
       for (let i = 0; i < 10000; i++) x = [x];
       return window.__TAVELIN__.invoke('get_app_version', { x }).then((v) => ({ resolved: v }), (e) => ({ rejected: String(e) }));`,
    );
    assert.deepEqual(r, { rejected: 'invalid args `x` for command `get_app_version`: nesting deeper than 128 levels' });
    assert.deepEqual(await s.invoke('get_app_version'), { ok: true, value: APP_VERSION });
  });
});

test('a write sent right before exit_app lands', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tavelin-exit-'));
  const path = join(dir, 'saved.bin');
  const run = await startTavelin({ profile: 'bridge-exit' });
  try {
    await run.session.switchToLabel('main');
    // Neither call is awaited: exit_app follows the write at once.
    await run.session.executeSync(
      `const [path] = arguments;
       const bytes = new Uint8Array(4 * 1024 * 1024).fill(42);
       window.__TAVELIN__.invoke('write_file_bytes', { path, contents: bytes });
       window.__TAVELIN__.invoke('exit_app');
       return true;`,
      [path],
    );
    const exit = await run.app.waitForExit(15_000);
    assert.deepEqual(exit, { code: 0, signal: null }, run.app.tail());
    const saved = readFileSync(path);
    assert.equal(saved.length, 4 * 1024 * 1024);
    assert.ok(saved.every((b) => b === 42));
  } finally {
    await run.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
