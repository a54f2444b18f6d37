// The settings pages in the real program, signed in against the local server: the audio page
// lists the test sound server's speaker and microphone by the names the back end reports, and a
// shortcut recorded on the shortcuts page is registered, so a real X key press of it fires its
// action's event.
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { eventually } from './lib/eventually.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, xdotool } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const ORIGIN = 'tavelin://localhost';

const optionsOf = (s, label) =>
  s.executeSync('const e = document.querySelector(`select[aria-label="${arguments[0]}"]`); return e ? [...e.options].map((o) => o.textContent) : null;', [label]);

describe('the settings pages in the program', () => {
  let srv;
  let run;
  let s;

  before(async () => {
    ({ srv, run, s } = await startWithServer({ profile: 'settings', email: 'set@example.com' }));
  });

  after(async () => {
    await run?.stop();
    await srv?.stop();
  });

  test('the audio page lists the test speaker and microphone by name', async () => {
    await s.switchToLabel('dashboard');
    await s.navigate(`${ORIGIN}/audio`);
    const mics = await eventually(
      async () => {
        const o = await optionsOf(s, 'Microphone');
        return o?.some((t) => t.startsWith('Virtual_Mic')) && o;
      },
      { what: 'the microphone list' },
    );
    assert.ok(mics.includes('Virtual_Mic (Default)'), JSON.stringify(mics));
    const outputs = await optionsOf(s, 'System Audio');
    assert.ok(outputs.includes('Virtual_Speakers (Default)'), JSON.stringify(outputs));
    assert.ok(outputs.includes('Mic_Feed'), JSON.stringify(outputs));
    // Nothing was chosen before: the defaults are stored.
    const stored = await s.executeSync("return JSON.parse(localStorage.getItem('selected_audio_devices'));");
    assert.equal(stored.input.name, 'Virtual_Mic');
    assert.equal(stored.output.name, 'Virtual_Speakers');

    // The microphone test opens the chosen microphone in the page, records three seconds and
    // plays them back.
    const micTest = await s.find('[data-testid="mic-test"]');
    await s.click(await s.find('[data-testid="mic-test"] button'));
    await eventually(async () => /Recording…/.test(await s.text(micTest)), { what: 'the recording', timeoutMs: 5_000 });
    const after = await eventually(
      async () => {
        const t = await s.text(micTest);
        return /That's how your mic sounds\.|Playing back your recording…/.test(t) && t;
      },
      { what: 'the playback', timeoutMs: 10_000 },
    );
    assert.doesNotMatch(after, /Could not access the microphone|Couldn't play back/);
  });

  test('a shortcut recorded on the shortcuts page fires its event through a real key press', async () => {
    await s.switchToLabel('dashboard');
    await s.navigate(`${ORIGIN}/shortcuts`);
    const change = await s.waitFor('[data-testid="shortcut-screenshot"] button[title="Change this shortcut"]', 15_000);
    await s.click(change);
    await s.waitFor('[data-testid="recorder-screenshot"]');
    // The page's keyboard: Ctrl+Alt+J.
    const CTRL = '\uE009';
    const ALT = '\uE00A';
    await s.request('POST', '/actions', {
      actions: [
        {
          type: 'key',
          id: 'keyboard',
          actions: [
            { type: 'keyDown', value: CTRL },
            { type: 'keyDown', value: ALT },
            { type: 'keyDown', value: 'j' },
            { type: 'keyUp', value: 'j' },
            { type: 'keyUp', value: ALT },
            { type: 'keyUp', value: CTRL },
          ],
        },
      ],
    });
    await s.request('DELETE', '/actions');
    const recorded = await s.find('[data-testid="recorded-key"]');
    await eventually(async () => (await s.text(recorded)) === 'Ctrl + Alt + J', { what: 'the recorded key' });
    await s.click(await s.find('[data-testid="recorder-screenshot"] button[title="Save shortcut"]'));
    await s.waitFor('[data-testid="shortcut-screenshot"]');
    const registered = await eventually(
      async () => {
        const r = await s.invoke('get_registered_shortcuts');
        return r.ok && r.value.screenshot === 'ctrl+alt+j' && r.value;
      },
      { what: 'the new key registered' },
    );
    assert.equal(registered.toggle_dashboard, 'ctrl+shift+d');

    await s.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__shots = 0;
       window.__TAVELIN__.listen('trigger-screenshot', () => window.__shots++).then(() => done(true), (e) => done(String(e)));`,
    );
    await xdotool(['key', 'ctrl+alt+j']);
    await eventually(() => s.executeSync('return window.__shots;'), { what: 'the screenshot event' });
    // The old key no longer does anything.
    await xdotool(['key', 'ctrl+shift+s']);
    await sleep(300);
    assert.equal(await s.executeSync('return window.__shots;'), 1);
  });
});

describe('the program without a sound server', () => {
  let srv;
  let run;
  let s;

  before(async () => {
    // A server address where nothing listens: every connection is refused.
    ({ srv, run, s } = await startWithServer({ profile: 'no-sound-server', email: 'quiet@example.com', env: { PULSE_SERVER: 'unix:/nonexistent/tavelin-no-pulse' } }));
  });

  after(async () => {
    await run?.stop();
    await srv?.stop();
  });

  test('the audio page and the listen control say that the sound server is not reachable and how to start it', async () => {
    await s.switchToLabel('dashboard');
    await s.navigate(`${ORIGIN}/audio`);
    const notice = await s.waitFor('[data-testid="sound-server-notice"]');
    const text = await s.text(notice);
    assert.match(text, /The sound server is not reachable/);
    assert.match(text, /PulseAudio or PipeWire's Pulse service/);
    assert.match(text, /systemctl --user start pipewire-pulse/);
    assert.match(text, /cannot connect to the sound server/);
    assert.deepEqual(await optionsOf(s, 'Microphone'), ['Sound server not reachable']);

    await s.switchToLabel('main');
    await s.click(await s.waitFor('[data-testid="listen-toggle"]'));
    const flow = await s.waitFor('[data-testid="permission-flow"][data-flow="unreachable"]', 15_000);
    assert.match(await s.text(flow), /The sound server is not reachable/);
    assert.doesNotMatch(await s.text(flow), /Grant Permission|System Settings/);
  });
});
