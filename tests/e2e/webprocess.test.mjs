// The program's windows share one web process: the two start-up windows, and a window opened
// later, all run their pages in the same WebKitWebProcess, and each page still has its own
// bridge.
import assert from 'node:assert/strict';
import { after, before, describe, test } from './lib/test.mjs';
import { APP_VERSION, descendantPids, exeOf, startTavelin } from './lib/webdriver.mjs';

const webProcesses = (pid) => descendantPids(pid).filter((p) => (exeOf(p) ?? '').endsWith('/WebKitWebProcess'));

// A call's answer through the page's own bridge, once the page has one.
const ASK = `
const done = arguments[arguments.length - 1];
const ask = () => {
  const host = window.__TAVELIN__;
  if (!host) return setTimeout(ask, 50);
  host.invoke('get_app_version').then((v) => done({ v }), (e) => done({ error: String(e) }));
};
ask();`;

describe('web processes', () => {
  let run;
  let s;

  before(async () => {
    run = await startTavelin({ profile: 'webprocess' });
    s = run.session;
  });

  after(async () => {
    await run?.stop();
  });

  test('the overlay, the dashboard and a later window run in one web process', async () => {
    const handles = {};
    for (const label of ['main', 'dashboard']) {
      handles[label] = await s.switchToLabel(label);
      const r = await s.executeAsync(ASK);
      assert.equal(r.error, undefined, label);
      assert.equal(r.v, APP_VERSION, label);
    }
    assert.equal(webProcesses(run.app.pid).length, 1, 'both start-up windows in one web process');

    // A window made after start-up (the driver's new window is one of ours).
    const made = await s.request('POST', '/window/new', {});
    await s.switchTo(made.handle);
    const r = await s.executeAsync(ASK, [], 20_000);
    assert.equal(r.error, undefined);
    assert.equal(r.v, APP_VERSION);
    assert.equal(webProcesses(run.app.pid).length, 1, 'the later window joined the same web process');
    await s.closeWindow();

    // The start-up windows still answer after it went.
    for (const label of ['main', 'dashboard']) {
      await s.switchTo(handles[label]);
      const back = await s.executeAsync(ASK);
      assert.equal(back.v, APP_VERSION, label);
    }
  });
});
