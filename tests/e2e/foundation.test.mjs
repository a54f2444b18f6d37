// The real program under a virtual display and a window manager, driven through WebKitWebDriver:
// pages by window label, the command bridge and its error texts, plugin permissions per window,
// events to every window, quitting, and local storage across a restart.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { setTimeout as sleep } from 'node:timers/promises';
import { eventually as poll } from './lib/eventually.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { APP_VERSION, TAVELIN_BIN, startTavelin } from './lib/webdriver.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const eventually = (fn, options) => poll(fn, { timeoutMs: 5_000, ...options });

describe('a running program', () => {
  let run;
  let s;

  before(async () => {
    run = await startTavelin({ profile: 'foundation' });
    s = run.session;
    await s.switchToLabel('main');
  });

  after(async () => {
    await run?.stop();
  });

  test('the overlay window shows its page: nothing, and no control, until a user is signed in', async () => {
    assert.equal(await s.title(), 'Tavelin - AI Assistant');
    await s.waitFor('[data-testid="overlay-empty"]');
    assert.deepEqual(await s.findAll('[data-overlay-interactive]'), []);
    // The page body stays transparent so only the bar is drawn.
    const bg = await s.executeSync('return getComputedStyle(document.body).backgroundColor;');
    assert.match(bg, /^(transparent|rgba\(0, 0, 0, 0\))$/);
  });

  test('the dashboard window opens on its own route', async () => {
    await s.switchToLabel('dashboard');
    // Signed out, its first route sends it to the sign-in page, which keeps the way back.
    await s.waitFor('[data-testid="login-page"]');
    const url = new URL(await s.url());
    assert.equal(url.pathname, '/login');
    assert.equal(url.searchParams.get('next'), '/chats');
    assert.deepEqual(await s.findAll('[data-testid="overlay-bar"]'), []);
    await s.switchToLabel('main');
  });

  test('commands answer through the bridge', async () => {
    assert.deepEqual(await s.invoke('get_app_version'), { ok: true, value: APP_VERSION });
    // Arguments a command does not take are ignored.
    assert.deepEqual(await s.invoke('get_app_version', { unexpected: [1, 2] }), { ok: true, value: APP_VERSION });
    // Plugin calls from the overlay are granted.
    assert.deepEqual(await s.invoke('plugin:app|version'), { ok: true, value: APP_VERSION });
    assert.deepEqual(await s.invoke('plugin:app|name'), { ok: true, value: 'Tavelin' });
    // A record reaches the page with its keys in their declared order and its floats as written.
    assert.equal(
      await s.executeSync("return window.__TAVELIN__.invoke('get_vad_config').then((v) => JSON.stringify(v));"),
      '{"enabled":true,"hop_size":1024,"sensitivity_rms":0.012,"peak_threshold":0.035,"silence_chunks":45,' +
        '"min_speech_chunks":7,"pre_speech_chunks":12,"noise_gate_threshold":0.003,"max_recording_duration_secs":180}',
    );
  });

  test('failed calls reject with the exact error text', async () => {
    const cases = [
      ['move_window', { direction: 'left', step: 1.5 }, 'invalid args `step` for command `move_window`: invalid type: floating point `1.5`, expected i32'],
      ['validate_shortcut_key', {}, 'invalid args `key` for command `validate_shortcut_key`: command validate_shortcut_key missing required key key'],
      ['exit_App', {}, 'Command exit_App not found'],
      ['start_screen_capture ', {}, 'Command start_screen_capture  not found'],
    ];
    for (const [cmd, args, error] of cases) {
      assert.deepEqual(await s.invoke(cmd, args), { ok: false, error, errorType: 'string' }, `${cmd} ${JSON.stringify(args)}`);
    }
    // The window did not move on the refused call: the overlay is still where it was.
    const before = await s.windowRect();
    await s.invoke('move_window', { direction: 'left', step: 1.5 });
    assert.deepEqual(await s.windowRect(), before);
  });

  test('an event reaches the listeners of every window until they unlisten', async () => {
    const event = `e2e-ping-${randomUUID().slice(0, 8)}`;
    const subscribe = `
      const [event] = arguments;
      window.__e2eSeen = [];
      return window.__TAVELIN__.listen(event, (e) =>
          window.__e2eSeen.push(e && e.event === event ? e.payload : { unexpected: e }))
        .then((un) => { window.__e2eUnlisten = un; return true; });`;
    const seen = () => s.executeSync('return window.__e2eSeen;');

    const windows = {};
    for (const label of ['main', 'dashboard']) {
      windows[label] = await s.switchToLabel(label);
      assert.equal(await s.executeSync(subscribe, [event]), true);
    }

    await s.switchTo(windows.main);
    await s.executeSync('const [e, p] = arguments; return window.__TAVELIN__.emit(e, p).then(() => true);', [event, { n: 1, text: 'hello' }]);
    for (const label of ['main', 'dashboard']) {
      await s.switchTo(windows[label]);
      const got = await eventually(async () => ((await seen())?.length ? seen() : null), { what: `event in ${label}` });
      assert.deepEqual(got, [{ n: 1, text: 'hello' }], label);
    }

    // The dashboard stops listening; the next event reaches the overlay only.
    await s.switchTo(windows.dashboard);
    await s.executeSync('return Promise.resolve(window.__e2eUnlisten()).then(() => true);');
    await s.switchTo(windows.main);
    assert.deepEqual(await s.invoke('plugin:event|emit', { event, payload: 2 }), { ok: true, value: null });
    await eventually(async () => (await seen())?.length === 2, { what: 'second event in main' });
    assert.deepEqual(await seen(), [{ n: 1, text: 'hello' }, 2]);
    await sleep(300);
    await s.switchTo(windows.dashboard);
    assert.deepEqual(await seen(), [{ n: 1, text: 'hello' }]);
    await s.switchTo(windows.main);
  });

  test('a selection window may call program commands but no plugin command', async () => {
    const mainHandle = await s.switchToLabel('main');
    assert.deepEqual(await s.invoke('start_screen_capture'), { ok: true, value: null });
    const handle = await s.switchToLabel((l) => typeof l === 'string' && l.startsWith('capture-overlay-'));
    const label = await s.label();
    await s.waitFor('[data-testid="selection-page"]');
    assert.deepEqual(await s.findAll('[data-testid="overlay-bar"]'), []);

    for (const cmd of ['plugin:app|version', 'plugin:sql|select', 'plugin:event|listen']) {
      const r = await s.invoke(cmd, { event: 'x', db: 'sqlite:tavelin.db', query: 'select 1', values: [] });
      assert.deepEqual(r, { ok: false, error: `${cmd} not allowed on window "${label}"`, errorType: 'string' });
    }
    assert.deepEqual(await s.invoke('get_app_version'), { ok: true, value: APP_VERSION });

    // Cancel from the overlay (a call that closes its own window races its reply).
    await s.switchTo(mainHandle);
    assert.deepEqual(await s.invoke('close_overlay_window', { reason: 'User cancelled' }), { ok: true, value: null });
    await eventually(async () => !(await s.handles()).includes(handle), { what: 'selection window to close' });
  });
});

test('exit_app ends the process with status 0', async () => {
  const run = await startTavelin({ profile: 'exit' });
  try {
    await run.session.switchToLabel('main');
    await run.session.invokeNoWait('exit_app');
    const exit = await run.app.waitForExit(10_000, { report: true });
    assert.deepEqual(exit, { code: 0, signal: null }, run.app.tail());
  } finally {
    await run.stop();
  }
});

test('local storage survives a restart', async () => {
  const value = randomUUID();
  const first = await startTavelin({ profile: 'storage' });
  try {
    await first.session.switchToLabel('main');
    assert.equal(await first.session.executeSync('localStorage.setItem("e2e-persist", arguments[0]); return localStorage.getItem("e2e-persist");', [value]), value);
    await first.session.invokeNoWait('exit_app');
    assert.equal((await first.app.waitForExit(10_000, { report: true })).code, 0);
  } finally {
    await first.stop();
  }

  const second = await startTavelin({ profile: 'storage' });
  try {
    // Every window of the program shares the one store.
    for (const label of ['main', 'dashboard']) {
      await second.session.switchToLabel(label);
      assert.equal(await second.session.executeSync('return localStorage.getItem("e2e-persist");'), value, label);
    }
  } finally {
    await second.stop();
  }
});
