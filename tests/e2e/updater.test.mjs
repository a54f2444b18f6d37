// Updates in the real program, against the local server's public storage, through the overlay
// bar's update control: an update signed with the test's own key is offered, downloaded with
// progress, verified and installed into a writable copy of the program, which then starts again
// from the new file; a tampered download, and a genuine build signed as another version than
// the one offered, are refused and leave the copy exactly as it was.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { eventually as poll } from './lib/eventually.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { startServer } from './lib/server.mjs';
import { generateUpdateKey, signUpdate } from './lib/updateSigning.mjs';
import { APP_VERSION, TAVELIN_BIN } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

describe('updates in the program', () => {
  const key = generateUpdateKey();
  const work = mkdtempSync(path.join(tmpdir(), 'tavelin-update-'));
  const installDir = path.join(work, 'install');
  const program = path.join(installDir, 'tavelin');
  const publicDir = path.join(work, 'public');
  const marker = path.join(work, 'restarted');
  // The "new version": a script that notes how it was started. Padded so that it arrives in
  // several pieces.
  const payload = Buffer.from(`#!/bin/sh\nprintf '%s\\n' "$@" > '${marker}'\nexit 0\n` + '# padding of the test update\n'.repeat(80_000));
  const tampered = Buffer.from(payload);
  tampered[payload.length - 100] ^= 0x01; // still a valid script, and still a different file
  let srv;
  let run;
  let s;
  let original;

  // Offers `file` as 99.0.0, with the signature of the genuine payload signed as `signedAs`.
  function publish(file, { signedAs = '99.0.0' } = {}) {
    writeFileSync(path.join(publicDir, 'downloads', 'tavelin-99.0.0'), file);
    const manifest = {
      version: '99.0.0',
      notes: 'A signed **test** build',
      pub_date: '2025-02-01T10:00:00Z',
      platforms: {
        'linux-x86_64': {
          url: `${srv.url}/storage/v1/object/public/downloads/tavelin-99.0.0`,
          signature: signUpdate(key, payload, { version: signedAs }).base64,
        },
      },
    };
    writeFileSync(path.join(publicDir, 'downloads', 'latest.json'), JSON.stringify(manifest));
  }

  // The update card's action button, with its text and look read in one step: read one after
  // the other, a change in between (the install failing, say) pairs the text of one state with
  // the look of the next.
  async function action() {
    await s.switchToLabel('main');
    const el = await s.waitFor('[data-testid="updater-action"]', 20_000);
    const [text, cls] = await s.executeSync(
      `const e = document.querySelector('[data-testid="updater-action"]');
       return e ? [e.innerText.trim(), e.className] : [null, null];`,
    );
    return { el, text, cls };
  }

  const eventually = (fn, what, timeoutMs = 20_000) => poll(fn, { what, timeoutMs, intervalMs: 100 });

  before(async () => {
    mkdirSync(installDir);
    mkdirSync(path.join(publicDir, 'downloads'), { recursive: true });
    copyFileSync(TAVELIN_BIN, program);
    chmodSync(program, 0o755);
    original = sha256(program);
    srv = await startServer({ publicDir });
    publish(tampered);
    // The bar, and with it the update control, is there once the user is signed in.
    ({ run, s } = await startWithServer({
      srv,
      profile: 'updater',
      email: 'update@example.com',
      bin: program,
      env: { TAVELIN_UPDATER_PUBKEY: key.publicKeyConfig },
    }));
    await s.switchToLabel('main');
    const shown = await eventually(() => s.executeSync('return !!document.querySelector(\'[data-testid="overlay-bar"]\');'), 'the bar after sign-in', 8_000).catch(
      () => false,
    );
    if (!shown) await s.executeSync('location.reload(); return true;');
  });

  after(async () => {
    await run?.stop();
    await srv?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  test('the bar offers the published version in a card that opens by itself', async () => {
    await s.switchToLabel('main');
    const card = await s.waitFor('[data-testid="updater-card"]', 20_000);
    const text = await s.text(card);
    assert.match(text, /A new version of Tavelin is available/);
    assert.match(text, /Version 99\.0\.0 is ready/);
    // The notes as Markdown, once the renderer has loaded.
    await eventually(async () => (await s.text(card)).includes('A signed test build'), 'the rendered notes');
    assert.equal((await action()).text, 'Download & Install Update');

    // What the control was told, and that only the overlay may restart the program.
    const check = await s.invoke('plugin:updater|check');
    assert.deepEqual(check, {
      ok: true,
      value: { version: '99.0.0', currentVersion: APP_VERSION, body: 'A signed **test** build', date: '2025-02-01T10:00:00Z' },
    });
    await s.switchToLabel('dashboard');
    const refused = await s.invoke('plugin:updater|restart');
    assert.equal(refused.ok, false);
    assert.match(refused.error, /not allowed/);
  });

  test('a tampered download is refused and the program stays as it was', async () => {
    await s.click((await action()).el);
    const failed = await eventually(async () => {
      const a = await action();
      return /danger/.test(a.cls) && a;
    }, 'the failure look');
    assert.equal(failed.text, 'Download & Install Update');
    assert.equal(sha256(program), original);
    assert.deepEqual(readdirSync(installDir), ['tavelin']);
  });

  test('a genuine build signed as an older version is not installed as the newer one offered', async () => {
    publish(payload, { signedAs: '1.0.0' });
    await s.switchToLabel('main');
    // The window installs what its last check found: check again for the new signature.
    const check = await s.invoke('plugin:updater|check');
    assert.equal(check.value?.version, '99.0.0');
    const refused = await s.invoke('plugin:updater|download_and_install');
    assert.deepEqual(refused, {
      ok: false,
      error: 'Failed to verify update: the update was signed as version 1.0.0, not as the offered 99.0.0',
      errorType: 'string',
    });
    assert.equal(sha256(program), original);
    assert.deepEqual(readdirSync(installDir), ['tavelin']);
  });

  test('the signed download is installed in place, with its progress, and the program starts again from it', async () => {
    publish(payload);
    await s.switchToLabel('main');
    assert.equal((await s.invoke('plugin:updater|check')).value?.version, '99.0.0');
    await s.executeSync(
      `window.__progress = [];
       return window.__TAVELIN__.listen('updater-progress', (e) => window.__progress.push(e.payload)).then(() => true);`,
    );
    await s.click((await action()).el);
    await eventually(async () => (await action()).text === 'Ready - Restarting...', 'the install');
    assert.equal(sha256(program), createHash('sha256').update(payload).digest('hex'));
    assert.equal(statSync(program).mode & 0o777, 0o755);
    assert.deepEqual(readdirSync(installDir), ['tavelin']);

    const events = await s.executeSync('return window.__progress;');
    assert.deepEqual(events[0], { event: 'Started', data: { contentLength: payload.length } });
    assert.deepEqual(events.at(-1), { event: 'Finished' });
    const pieces = events.slice(1, -1);
    assert.ok(pieces.length >= 1 && pieces.every((e) => e.event === 'Progress'));
    assert.equal(
      pieces.reduce((n, e) => n + e.data.chunkLength, 0),
      payload.length,
    );

    // Two seconds later the program asks to be started again, and the new file runs.
    const exit = await run.app.waitForExit(20_000);
    assert.deepEqual({ code: exit.code, signal: exit.signal }, { code: 0, signal: null });
    assert.equal(readFileSync(marker, 'utf8'), '--automation\n');
  });
});
