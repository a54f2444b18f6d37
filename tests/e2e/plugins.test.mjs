// The shell plugins the pages use, in the real program: the opener (what it refuses, and what it
// hands to the desktop's handler), the keychain across a restart, the clipboard against another
// X client, downloads into the downloads folder, the file dialog, the drag region and the
// window's resize and drag-end events.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { eventually } from './lib/eventually.mjs';
import { describe, test } from './lib/test.mjs';
import { profileEnv, startTavelin, windowGeometry, windowsOfPid, xdotool, xtool } from './lib/webdriver.mjs';

// Polls `probe` until it gives a truthy value. A probe that throws counts as "not yet": a file
// that is being moved into place can vanish between two looks at it.
const until = (what, probe, timeoutMs = 10_000) => eventually(probe, { what, timeoutMs });

// A stand-in for xdg-open, first on PATH: it writes each argument on a line of its log. remove()
// takes its folder away again.
function fakeOpener() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'tavelin-opener-'));
  const log = path.join(dir, 'opened.log');
  writeFileSync(path.join(dir, 'xdg-open'), `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${log}'; done\n`);
  chmodSync(path.join(dir, 'xdg-open'), 0o755);
  return {
    dir,
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// Subscribes the current page to `event`; its payloads collect in window.__seen[event].
function collect(session, event) {
  return session.executeAsync(
    `const [event, done] = arguments;
     window.__seen = window.__seen || {};
     window.__seen[event] = [];
     window.__TAVELIN__.listen(event, (e) => window.__seen[event].push(e.payload)).then(() => done(true), (e) => done(String(e)));`,
    [event],
  );
}
// The dashboard's X window: the program's one window wider than the overlay bar.
const dashboardWindow = (run) =>
  until('the dashboard window', async () => {
    for (const w of await windowsOfPid(run.app.pid)) {
      const g = await windowGeometry(w).catch(() => null);
      if (g && g.width > 675 && g.height > 300) return w;
    }
    return null;
  });
const seen = (session, event) => session.executeSync('return (window.__seen || {})[arguments[0]] || [];', [event]);

describe('opener', () => {
  test('refuses a file address and hands a web address to the desktop handler', async () => {
    const opener = fakeOpener();
    let run;
    try {
      run = await startTavelin({ profile: 'plugins-opener', env: { PATH: `${opener.dir}:${process.env.PATH}` } });
      const s = run.session;
      await s.switchToLabel('main');
      const refused = await s.invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' });
      assert.deepEqual(refused, {
        ok: false,
        error: 'Failed to open URL: file:///etc/passwd is not an allowed address',
        errorType: 'string',
      });
      const url = 'https://example.com/docs?q=a b&x=$(id)';
      assert.deepEqual(await s.invoke('plugin:opener|open_url', { url }), { ok: true, value: null });
      assert.deepEqual(opener.opened(), [url]);

      // No file manager on the test bus: revealing opens the containing folder.
      const home = run.env.HOME;
      writeFileSync(path.join(home, 'notes.txt'), 'x');
      assert.deepEqual(await s.invoke('plugin:opener|reveal_item_in_dir', { path: path.join(home, 'notes.txt') }), {
        ok: true,
        value: null,
      });
      assert.deepEqual(opener.opened(), [url, home]);
    } finally {
      await run?.stop();
      opener.remove();
    }
  });
});

describe('analytics', () => {
  // A stand-in analytics host that keeps every event posted to it.
  async function analyticsHost() {
    const events = [];
    const server = createServer((req, res) => {
      let body = '';
      req.on('data', (c) => (body += c));
      req.on('end', () => {
        events.push({ method: req.method, url: req.url, body: JSON.parse(body || 'null') });
        res.writeHead(200, { 'Content-Type': 'application/json' }).end('{"status":1}');
      });
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return { events, url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
  }

  test('each window sends "app_started" once, with a hashed id, when a project key is set', async () => {
    const host = await analyticsHost();
    const run = await startTavelin({
      profile: 'plugins-analytics',
      env: { TAVELIN_ANALYTICS_HOST: host.url, TAVELIN_ANALYTICS_KEY: 'phc_e2e_project_key' },
    });
    try {
      await until("both windows' events", () => host.events.length >= 2, 20_000);
      await sleep(500);
      const machineId = readFileSync('/etc/machine-id', 'utf8').trim();
      assert.equal(host.events.length, 2, JSON.stringify(host.events));
      for (const e of host.events) {
        assert.equal(e.method, 'POST');
        assert.equal(e.url, '/capture/');
        assert.equal(e.body.api_key, 'phc_e2e_project_key');
        assert.equal(e.body.event, 'app_started');
        assert.equal(e.body.properties.tv_surface, 'desktop');
        assert.match(e.body.distinct_id, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
        assert.ok(!JSON.stringify(e.body).includes(machineId));
      }
      assert.equal(host.events[0].body.distinct_id, host.events[1].body.distinct_id);
    } finally {
      await run.stop();
      host.close();
    }
  });

  test('without a project key nothing is sent', async () => {
    const host = await analyticsHost();
    const run = await startTavelin({
      profile: 'plugins-analytics-off',
      env: { TAVELIN_ANALYTICS_HOST: host.url, TAVELIN_LOG: 'info,plugins::analytics=debug' },
    });
    try {
      await run.session.switchToLabel('dashboard');
      // The windows have started and asked for their event by the time the dashboard answers.
      assert.deepEqual(await run.session.invoke('plugin:posthog|capture', { request: { event: 'app_started' } }), {
        ok: true,
        value: null,
      });
      await sleep(1500);
      assert.deepEqual(host.events, []);
      // Three events asked for (one per window, one here), said once, at debug level.
      const said = run.app.output.split('\n').filter((l) => l.includes('no analytics project key is configured'));
      assert.equal(said.length, 1, run.app.output.slice(-4000));
      assert.match(said[0], /DEBUG plugins::analytics: no analytics project key is configured; events are not sent/);
    } finally {
      await run.stop();
      host.close();
    }
  });
});

describe('keychain', () => {
  test('an item saved is read back after a restart, and is gone once removed', async () => {
    const profile = 'plugins-keychain';
    const key = `e2e_api_key_${process.pid}`;
    let run = await startTavelin({ profile });
    try {
      await run.session.switchToLabel('main');
      assert.deepEqual(await run.session.invoke('plugin:keychain|save_item', { key, password: 'sk-first' }), {
        ok: true,
        value: null,
      });
      assert.deepEqual(await run.session.invoke('plugin:keychain|save_item', { key, password: 'sk-ünï ✓' }), {
        ok: true,
        value: null,
      });
    } finally {
      await run.stop();
    }
    run = await startTavelin({ profile });
    try {
      await run.session.switchToLabel('dashboard');
      assert.deepEqual(await run.session.invoke('plugin:keychain|get_item', { key }), { ok: true, value: 'sk-ünï ✓' });
      await run.session.invoke('plugin:keychain|remove_item', { key });
      assert.deepEqual(await run.session.invoke('plugin:keychain|get_item', { key }), { ok: true, value: null });
    } finally {
      await run.stop();
    }
  });
});

describe('clipboard', () => {
  test('text and images cross to another X client and back', async () => {
    const run = await startTavelin({ profile: 'plugins-clipboard' });
    const dir = mkdtempSync(path.join(os.tmpdir(), 'tavelin-clip-'));
    let xclip = null;
    try {
      const s = run.session;
      await s.switchToLabel('main');
      const text = 'Copy: paste into Chat to ask about this — ✓';
      assert.deepEqual(await s.invoke('plugin:clipboard|write_text', { text }), { ok: true, value: null });
      assert.equal(await xtool('xclip', ['-selection', 'clipboard', '-o']), text);

      // A PNG drawn by the page, copied, then read by another program.
      const png = await s.executeSync(`const c = document.createElement('canvas'); c.width = 3; c.height = 2;
        const g = c.getContext('2d'); g.fillStyle = '#ff0000'; g.fillRect(0, 0, 3, 2);
        return c.toDataURL('image/png').split(',')[1];`);
      assert.deepEqual(await s.invoke('plugin:clipboard|write_image', { pngBase64: png }), { ok: true, value: null });
      const out = path.join(dir, 'from-clipboard.png');
      await xtool('sh', ['-c', `xclip -selection clipboard -t image/png -o > '${out}'`]);
      const bytes = readFileSync(out);
      assert.equal(bytes.subarray(1, 4).toString(), 'PNG');
      assert.deepEqual([bytes.readUInt32BE(16), bytes.readUInt32BE(20)], [3, 2]);
      assert.deepEqual(await s.invoke('plugin:clipboard|read_text'), { ok: true, value: null });

      // Another program owns the clipboard now: its text reaches the page.
      writeFileSync(path.join(dir, 'in.txt'), 'from another program');
      xclip = spawn('xclip', ['-selection', 'clipboard', '-quiet', '-i', path.join(dir, 'in.txt')], { stdio: 'ignore' });
      await until('the text from xclip', async () => {
        const r = await s.invoke('plugin:clipboard|read_text');
        return r.ok && r.value === 'from another program';
      });
      assert.deepEqual(await s.invoke('plugin:clipboard|read_image'), { ok: true, value: null });
    } finally {
      if (xclip && xclip.exitCode === null) xclip.kill();
      await run.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('downloads', () => {
  // Clicks a link with the download attribute over a blob the page made.
  const download = (s, name, text) =>
    s.executeSync(
      `const [name, text] = arguments;
       const a = document.createElement('a');
       a.href = URL.createObjectURL(new Blob([text], { type: 'text/markdown' }));
       a.download = name;
       document.body.appendChild(a); a.click(); a.remove();
       return a.href;`,
      [name, text],
    );

  test('a page download lands in the downloads folder under a clean name, never where the page said', async () => {
    const profile = 'plugins-downloads';
    const env = profileEnv(profile);
    // The user's XDG downloads folder is "Fetched" in this profile.
    mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
    writeFileSync(path.join(env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Fetched"\n');
    const folder = path.join(env.HOME, 'Fetched');
    const run = await startTavelin({ profile });
    try {
      const s = run.session;
      await s.switchToLabel('dashboard');
      // What the program tells the page about its downloads.
      await s.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__downloads = [];
         Promise.all(['download-finished', 'download-failed'].map((event) => window.__TAVELIN__.listen(event, (e) => window.__downloads.push({ event, ...e.payload }))))
           .then(() => done(true), (e) => done(String(e)));`,
      );
      const firstUrl = await download(s, '../../.config/Q3 Review: Budget & Plan.md', '# Q3\n');
      const first = path.join(folder, 'Q3 Review_ Budget & Plan.md');
      await until('the first download', () => existsSync(first) && readFileSync(first, 'utf8') === '# Q3\n');
      const secondUrl = await download(s, 'Q3 Review: Budget & Plan.md', '# again\n');
      const second = path.join(folder, 'Q3 Review_ Budget & Plan (1).md');
      await until('the second download', () => existsSync(second) && readFileSync(second, 'utf8') === '# again\n');
      assert.equal(readFileSync(first, 'utf8'), '# Q3\n');
      assert.equal(existsSync(path.join(env.HOME, '.config', 'Q3 Review: Budget & Plan.md')), false);
      assert.deepEqual(readdirSync(folder).sort(), ['Q3 Review_ Budget & Plan (1).md', 'Q3 Review_ Budget & Plan.md']);
      // Each is reported to the page, by the address it was made from, with where the file is.
      await until('both reports', async () => (await s.executeSync('return window.__downloads.length;')) === 2);
      const reports = await s.executeSync('return window.__downloads;');
      assert.deepEqual(
        reports.map(({ event, url, path: file }) => ({ event, url, path: file })),
        [
          { event: 'download-finished', url: firstUrl, path: first },
          { event: 'download-finished', url: secondUrl, path: second },
        ],
      );
      for (const r of reports) assert.equal(typeof r.name, 'string');
      // A download is the user's to share: it has the mode any new file of theirs gets (the
      // process that writes the web view's data keeps its own files to the user).
      const userMode = 0o666 & ~process.umask();
      for (const file of [first, second]) assert.equal(statSync(file).mode & 0o777, userMode, file);
      // The page is still there: a download never replaces it.
      assert.equal(await s.label(), 'dashboard');
    } finally {
      await run.stop();
    }
  });

  test('a download that cannot be saved is reported to the page as failed, and leaves nothing', async () => {
    const profile = 'plugins-downloads-refused';
    const env = profileEnv(profile);
    // The downloads "folder" is a file: no name can be reserved in it.
    mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
    mkdirSync(env.HOME, { recursive: true });
    writeFileSync(path.join(env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Blocked"\n');
    writeFileSync(path.join(env.HOME, 'Blocked'), 'not a folder\n');
    const run = await startTavelin({ profile });
    try {
      const s = run.session;
      await s.switchToLabel('dashboard');
      await s.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__downloads = [];
         window.__TAVELIN__.listen('download-failed', (e) => window.__downloads.push(e.payload)).then(() => done(true), (e) => done(String(e)));`,
      );
      const url = await download(s, 'notes.md', '# notes\n');
      await until('the report', async () => (await s.executeSync('return window.__downloads.length;')) === 1);
      const [report] = await s.executeSync('return window.__downloads;');
      assert.equal(report.url, url);
      assert.ok(report.error.length > 0, JSON.stringify(report));
      assert.equal(readFileSync(path.join(env.HOME, 'Blocked'), 'utf8'), 'not a folder\n');
    } finally {
      await run.stop();
    }
  });
});

describe('file dialog', () => {
  test('the open dialog returns the file the user picked, and null when cancelled', async () => {
    const run = await startTavelin({ profile: 'plugins-dialog' });
    try {
      const s = run.session;
      await s.switchToLabel('dashboard');
      const picked = path.join(run.env.HOME, 'Resume.PDF');
      writeFileSync(picked, '%PDF-1.4\n');
      const open = () =>
        s.executeSync(`window.__picked = undefined;
          window.__TAVELIN__.invoke('plugin:dialog|open', { options: { title: 'Add files', multiple: true,
              filters: [{ name: 'Text & documents', extensions: ['pdf', 'md'] }] } })
            .then((v) => { window.__picked = { ok: true, v }; }, (e) => { window.__picked = { ok: false, e: String(e) }; });
          return true;`);
      const result = () => s.executeSync('return window.__picked === undefined ? null : window.__picked;');
      const dialogWindow = () => until('the dialog', async () => (await xdotool(['search', '--name', '^Add files$']).catch(() => '')).trim().split('\n')[0]);

      // Typed as the user would: the location field, the path, Enter (with a user's pauses: the
      // chooser takes a moment to show the field it opens).
      const type = async (id, ...keys) => {
        await xdotool(['windowactivate', '--sync', id]).catch(() => {});
        await sleep(400);
        for (const k of keys) {
          await xdotool(k.startsWith('/') ? ['type', '--delay', '5', k] : ['key', k]);
          await sleep(250);
        }
      };
      await open();
      await type(await dialogWindow(), 'ctrl+l', picked, 'Return');
      assert.deepEqual(await until('the answer', result), { ok: true, v: [picked] });

      await open();
      await type(await dialogWindow(), 'Escape');
      assert.deepEqual(await until('the answer', result), { ok: true, v: null });
    } finally {
      await run.stop();
    }
  });
});

describe('window mechanics', () => {
  test('dragging a drag region moves the window and tells the page when the move ends', async () => {
    const run = await startTavelin({ profile: 'plugins-drag' });
    try {
      const s = run.session;
      await s.switchToLabel('dashboard');
      assert.equal(await collect(s, 'window-move-ended'), true);
      // A drag strip with a button in it, over everything else on the page.
      await s.executeSync(`const strip = document.createElement('div');
        strip.setAttribute('data-tavelin-drag-region', 'true');
        strip.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:40px;z-index:99999;background:#345';
        const button = document.createElement('button');
        button.textContent = 'stay';
        button.style.cssText = 'position:absolute;left:200px;top:5px;width:80px;height:30px';
        button.onclick = () => { window.__clicked = (window.__clicked || 0) + 1; };
        strip.appendChild(button);
        document.body.appendChild(strip);
        return true;`);
      const id = await dashboardWindow(run);
      const before = await windowGeometry(id);
      // Pressing on the strip and moving drags the window along.
      const [x, y] = [before.x + 40, before.y + 20];
      await xdotool(['mousemove', '--sync', String(x), String(y)]);
      await xdotool(['mousedown', '1']);
      for (let i = 1; i <= 10; i++) {
        await xdotool(['mousemove', String(x + i * 12), String(y + i * 8)]);
        await sleep(30);
      }
      // The window manager moves the window on the pointer's motions once the program has
      // handed it the drag. On a busy machine that hand-over can come after the last step
      // above, so the hand keeps still but not quite (as a person's does) until the window is
      // where the pointer says, or the time is up; the checks below then say where it is.
      const [toX, toY] = [x + 120, y + 80];
      const followed = async () => {
        const g = await windowGeometry(id);
        return Math.abs(g.x - before.x - 120) <= 4 && Math.abs(g.y - before.y - 80) <= 4;
      };
      for (const deadline = Date.now() + 10_000; !(await followed()) && Date.now() < deadline;) {
        await xdotool(['mousemove', String(toX + 1), String(toY)]);
        await xdotool(['mousemove', String(toX), String(toY)]);
        await sleep(100);
      }
      await xdotool(['mouseup', '1']);
      const ended = await until('the drag-end event', async () => (await seen(s, 'window-move-ended'))[0]);
      const after = await windowGeometry(id);
      // The window kept its place under the pointer from the press on.
      assert.ok(Math.abs(after.x - before.x - 120) <= 4 && Math.abs(after.y - before.y - 80) <= 4, `moved from ${JSON.stringify(before)} to ${JSON.stringify(after)}`);
      assert.equal(ended.label, 'dashboard');
      assert.ok(Math.abs(ended.x - after.x) <= 50 && Math.abs(ended.y - after.y) <= 50, JSON.stringify(ended));

      // The button inside the strip keeps its click and moves nothing.
      await xdotool(['mousemove', '--sync', String(after.x + 240), String(after.y + 20)]);
      await xdotool(['click', '1']);
      await until('the click', async () => (await s.executeSync('return window.__clicked || 0;')) === 1);
      assert.deepEqual(await windowGeometry(id), after);
    } finally {
      await run.stop();
    }
  });

  test('a resize by the window manager reaches the page with the physical size and the scale factor', async () => {
    const run = await startTavelin({ profile: 'plugins-resize' });
    try {
      const s = run.session;
      await s.switchToLabel('dashboard');
      assert.equal(await collect(s, 'window-resized'), true);
      const id = await dashboardWindow(run);
      await xdotool(['windowsize', id, '900', '700']);
      const last = await until('the resize event', async () => {
        const events = await seen(s, 'window-resized');
        const e = events[events.length - 1];
        return e && e.width === 900 && e.height === 700 ? e : null;
      });
      assert.deepEqual(last, { label: 'dashboard', width: 900, height: 700, scaleFactor: 1 });
      assert.deepEqual(await s.invoke('plugin:window|inner_size'), { ok: true, value: { width: 900, height: 700 } });
      // The overlay's page, which does not listen, hears nothing of it; its own page asks freely.
      await s.switchToLabel('main');
      assert.deepEqual(await s.invoke('plugin:window|scale_factor'), { ok: true, value: 1 });
    } finally {
      await run.stop();
    }
  });
});
