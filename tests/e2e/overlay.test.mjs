// The overlay windows of the real program under openbox with two monitors (LEFT, RIGHT): the
// panel's window-manager state, click-through outside the hit regions, global shortcuts and
// keyboard moves through real X key events, the region selection with one window per monitor,
// monitor screenshots, and the dashboard that only hides when closed.
import assert from 'node:assert/strict';
import { after, before, describe, test } from './lib/test.mjs';
import { setTimeout as sleep } from 'node:timers/promises';
import { eventually } from './lib/eventually.mjs';
import { decodePng, near } from './lib/png.mjs';
import { TAVELIN_BIN, keepArtifact, startTavelin, windowGeometry, xdotool, xprop, xtool } from './lib/webdriver.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const ROOT_HEX = '#204060';
const ROOT_RGB = [0x20, 0x40, 0x60];

// The X window of the program titled `title`.
async function windowId(pid, title) {
  const out = await xdotool(['search', '--all', '--pid', String(pid), '--name', `^${title}$`]).catch(() => '');
  const ids = out.split('\n').filter((l) => /^\d+$/.test(l));
  return ids[0] ?? null;
}

function pngOf(base64) {
  assert.equal(typeof base64, 'string');
  return decodePng(Buffer.from(base64, 'base64'));
}

const isSelection = (label) => typeof label === 'string' && label.startsWith('capture-overlay-');

describe('the overlay on two monitors', () => {
  let run;
  let s;
  let mainId;
  let dashId;

  // Collects the page's events of `names` into window.__seen.
  async function collect(names) {
    await s.executeAsync(
      `const [names, done] = arguments;
       window.__seen = window.__seen || [];
       Promise.all(names.map((n) => window.__TAVELIN__.listen(n, (e) => window.__seen.push([n, e.payload]))))
         .then(() => done(true), (e) => done(String(e)));`,
      [names],
    );
  }
  const seen = () => s.executeSync('return window.__seen || [];');

  async function ok(cmd, args = {}) {
    const r = await s.invoke(cmd, args);
    assert.ok(r.ok, `${cmd}: ${r.error}`);
    return r.value;
  }

  // The program's windows as X and the driver see them, and the end of its output: added to the
  // error of a case that fails, since the test output may be all there is to go on.
  async function snapshot() {
    const lines = [];
    const out = await xdotool(['search', '--all', '--pid', String(run.app.pid), '--name', '.*']).catch((e) => e.message);
    for (const id of out.split('\n').filter((l) => /^\d+$/.test(l))) {
      const name = (await xprop(['-id', id, 'WM_NAME']).catch((e) => e.message)).trim();
      const g = await windowGeometry(id).catch((e) => ({ error: e.message }));
      lines.push(`  X window ${id}: ${name} ${JSON.stringify(g)}`);
    }
    const pages = await s.windowsByLabel().then(Object.keys, (e) => e.message);
    lines.push(`  pages the driver sees: ${JSON.stringify(pages)}`);
    lines.push(`  events seen by the overlay: ${JSON.stringify(await seenBrief().catch((e) => e.message))}`);
    lines.push(
      '  program output, last lines:',
      ...run.app
        .tail(30)
        .split('\n')
        .map((l) => `    ${l.slice(0, 300)}`),
    );
    // Short: node's runner copes badly with error messages of tens of kilobytes.
    return lines.join('\n').slice(0, 10_000);
  }
  // Event names with the length of text payloads (a screenshot is long).
  async function seenBrief() {
    await s.switchToLabel('main');
    return (await seen()).map(([n, p]) => [n, typeof p === 'string' ? `${p.length} chars` : p]);
  }

  // A case whose failure carries the snapshot above; `cleanup` then puts back what the case
  // changed, so the next case starts from the state it expects rather than failing in turn.
  function diagnosed(fn, cleanup) {
    return async (...args) => {
      try {
        await fn(...args);
      } catch (err) {
        const extra = `\n-- state when it failed --\n${await snapshot().catch((e) => `(no snapshot: ${e.message})`)}`;
        const after = cleanup
          ? await cleanup().then(
              () => '',
              (e) => `\n-- clean-up failed too: ${e.message}`,
            )
          : '';
        if (err instanceof Error) {
          err.message += extra + after;
          err.stack = `${err.stack}${extra}${after}`;
        }
        throw err;
      }
    };
  }

  // Closes selection windows a failed case left open: they cover both monitors.
  async function closeSelection() {
    await s.switchToLabel('main');
    if (!Object.keys(await s.windowsByLabel()).some(isSelection)) return;
    await s.switchToLabel('main');
    await ok('close_overlay_window');
    await eventually(async () => !Object.keys(await s.windowsByLabel()).some(isSelection), {
      what: 'the selection windows to close',
    });
    await s.switchToLabel('main');
  }

  before(async () => {
    await xtool('xsetroot', ['-solid', ROOT_HEX]);
    await xdotool(['mousemove', '2500', '600']); // the cursor on RIGHT at start-up
    run = await startTavelin({ profile: 'overlay' });
    s = run.session;
    await s.switchToLabel('main');
    const pid = run.app.pid;
    mainId = await eventually(() => windowId(pid, 'Tavelin - AI Assistant'), { what: 'the overlay window' });
    dashId = await eventually(() => windowId(pid, 'Tavelin - Dashboard'), { what: 'the dashboard window' });
  });

  after(async () => {
    await run?.stop();
  });

  test('the overlay is a panel: above, on every desktop, out of the task bar, not focused', async () => {
    const props = await xprop(['-id', mainId, '_NET_WM_STATE', '_NET_WM_DESKTOP', '_MOTIF_WM_HINTS']);
    for (const state of ['_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR', '_NET_WM_STATE_SKIP_PAGER']) {
      assert.match(props, new RegExp(state), props);
    }
    assert.match(props, /_NET_WM_DESKTOP\(CARDINAL\) = 4294967295/);
    const active = await xprop(['-root', '_NET_ACTIVE_WINDOW']);
    const activeId = Number.parseInt(active.match(/0x[0-9a-f]+/i)?.[0] ?? '0', 16);
    assert.notEqual(activeId, Number(mainId), 'the overlay took the focus when it was mapped');
    // Placed at the top centre of the cursor's monitor.
    const g = await windowGeometry(mainId);
    assert.equal(g.y, 54);
    assert.equal(g.x, 1920 + Math.trunc((1920 - g.width) / 2));
  });

  test('clicks pass through outside the hit regions and not inside them, also once hidden and shown', async () => {
    // The dashboard lies beneath: move the overlay over it.
    const dash = await windowGeometry(dashId);
    // A resize keeps the overlay on the cursor's monitor, so the cursor goes there first.
    await xdotool(['mousemove', String(dash.x + 50), String(dash.y + 50)]);
    // --sync: the resize below must find the overlay where it was put, not where it was.
    await xdotool(['windowmove', '--sync', mainId, String(dash.x + 100), String(dash.y + 100)]);
    await ok('set_window_height', { height: 400 });
    const g = await eventually(
      async () => {
        const w = await windowGeometry(mainId);
        return w.x === dash.x + 100 && w.height === 400 && w;
      },
      { what: 'the overlay over the dashboard' },
    );

    // Signed out, the bar page shows no control of its own: this one stands for the bar.
    await s.executeSync(
      `const b = document.createElement('div'); b.setAttribute('data-overlay-interactive', '');
       Object.assign(b.style, { position: 'fixed', left: '8px', top: '8px', width: '600px', height: '52px' });
       document.body.appendChild(b); return true;`,
    );
    const rects = await eventually(
      async () => {
        const r = await s.executeSync(
          `return Array.from(document.querySelectorAll('[data-overlay-interactive]'), (e) => {
           const b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; })
           .filter((r) => r[2] > 0 && r[3] > 0);`,
        );
        return r.length > 0 && r;
      },
      { what: 'interactive elements' },
    );
    const [bx, by, bw, bh] = rects[0];
    const inside = [g.x + Math.round(bx + bw / 2), g.y + Math.round(by + bh / 2)];
    const outside = [g.x + 20, g.y + 380]; // well below the bar, inside the window
    assert.ok(rects.every(([x, y, w, h]) => !(20 >= x - 2 && 20 <= x + w + 2 && 380 >= y - 2 && 380 <= y + h + 2)));

    const record = 'window.__clicks = []; addEventListener("mousedown", (e) => window.__clicks.push([e.screenX, e.screenY]), true); return true;';
    await s.executeSync(record);
    await s.switchToLabel('dashboard');
    await s.executeSync(record);

    // One click outside the bar and one on it; the dashboard and the overlay have each had `n`.
    const clickBoth = async (n, when) => {
      await xdotool(['mousemove', String(outside[0]), String(outside[1]), 'click', '1']);
      await eventually(async () => (await s.executeSync('return window.__clicks.length;')) === n, {
        what: `the click outside the bar reaching the dashboard ${when}`,
      });
      await xdotool(['mousemove', String(inside[0]), String(inside[1]), 'click', '1']);
      await s.switchToLabel('main');
      await eventually(async () => (await s.executeSync('return window.__clicks.length;')) === n, {
        what: `the click on the bar reaching the overlay ${when}`,
      });
      await s.switchToLabel('dashboard');
      assert.equal(await s.executeSync('return window.__clicks.length;'), n, `the bar click went through ${when}`);
    };
    // Give the page's report a moment to reach the window after the resize.
    await sleep(600);
    await clickBoth(1, 'at first');

    // Hidden and shown again: the shape is the window's own, and nothing needs to re-apply it.
    await ok('update_shortcuts', {
      config: { bindings: { toggle_window: { action: 'toggle_window', key: 'ctrl+alt+j', enabled: true } }, customActions: [] },
    });
    try {
      await xdotool(['key', 'ctrl+alt+j']);
      await eventually(async () => (await windowGeometry(mainId)).mapState === 'IsUnMapped', { what: 'the overlay hidden' });
      await xdotool(['key', 'ctrl+alt+j']);
      await eventually(
        async () => {
          const w = await windowGeometry(mainId);
          return w.mapState === 'IsViewable' && w.x === g.x && w.y === g.y;
        },
        { what: 'the overlay shown where it was' },
      );
    } finally {
      await ok('update_shortcuts', { config: { bindings: {}, customActions: [] } });
    }
    await clickBoth(2, 'after hiding and showing');

    // A control that only layout moves (the text beside it grew: no observed DOM change, no
    // resize) takes the clicks at its new place.
    await s.switchToLabel('main');
    await s.executeSync(
      `const row = document.createElement('div');
       Object.assign(row.style, { position: 'fixed', left: '8px', top: '200px', display: 'flex', whiteSpace: 'pre' });
       const label = document.createElement('span'); label.textContent = 'x'; window.__label = label.firstChild;
       const c = document.createElement('div'); c.id = 'moved'; c.setAttribute('data-overlay-interactive', '');
       Object.assign(c.style, { width: '60px', height: '40px' });
       row.append(label, c); document.body.appendChild(row); return true;`,
    );
    await sleep(300);
    const [mx, my] = await s.executeSync(
      `window.__label.data = 'a longer label that pushes the control along';
       const b = document.getElementById('moved').getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2];`,
    );
    assert.ok(mx > 150, `the control moved along (${mx})`);
    await sleep(600);
    await xdotool(['mousemove', String(g.x + Math.round(mx)), String(g.y + Math.round(my)), 'click', '1']);
    await eventually(async () => (await s.executeSync('return window.__clicks.length;')) === 3, {
      what: 'the click on the moved control reaching the overlay',
    });
    await ok('set_window_height', { height: 99, resetWidth: true });
  });

  test('a registered shortcut fires its event; a held move key steps by 12 until released', async () => {
    await collect(['custom-shortcut-triggered', 'shortcut-registration-error']);
    await ok('update_shortcuts', {
      config: {
        bindings: {
          e2e_ping: { action: 'e2e_ping', key: 'ctrl+alt+k', enabled: true },
          move_window: { action: 'move_window', key: 'ctrl+shift', enabled: true },
        },
        customActions: [],
      },
    });
    assert.deepEqual(await ok('get_registered_shortcuts'), {
      e2e_ping: 'ctrl+alt+k',
      move_window_up: 'ctrl+shift+up',
      move_window_down: 'ctrl+shift+down',
      move_window_left: 'ctrl+shift+left',
      move_window_right: 'ctrl+shift+right',
    });
    await xdotool(['key', 'ctrl+alt+k']);
    await eventually(async () => (await seen()).some(([n, p]) => n === 'custom-shortcut-triggered' && p.action === 'e2e_ping'), {
      what: 'custom-shortcut-triggered',
    });

    await xdotool(['windowmove', mainId, '2300', '300']);
    const start = await eventually(
      async () => {
        const w = await windowGeometry(mainId);
        return w.x === 2300 && w;
      },
      { what: 'the overlay at 2300' },
    );
    await xdotool(['keydown', 'ctrl+shift+Right']);
    await sleep(400);
    await xdotool(['keyup', 'Right']);
    await xdotool(['keyup', 'ctrl+shift']);
    await sleep(150);
    const stopped = await windowGeometry(mainId);
    const dx = stopped.x - start.x;
    assert.ok(dx >= 12 * 5, `moved only ${dx} px in 400 ms`);
    assert.equal(dx % 12, 0, `moved ${dx} px, not a multiple of 12`);
    assert.equal(stopped.y, start.y);
    await sleep(300);
    assert.equal((await windowGeometry(mainId)).x, stopped.x, 'the move went on after the release');

    await ok('update_shortcuts', { config: { bindings: {}, customActions: [] } });
    assert.deepEqual(await ok('get_registered_shortcuts'), {});
  });

  test(
    'start_screen_capture opens one selection window per monitor; a selection returns its pixels',
    diagnosed(async () => {
      await collect(['captured-selection', 'capture-closed']);
      assert.equal(await ok('start_screen_capture'), null);
      const labels = await eventually(
        async () => {
          const l = Object.keys(await s.windowsByLabel())
            .filter(isSelection)
            .sort();
          return l.length === 2 && l;
        },
        { what: 'two selection windows' },
      );
      assert.deepEqual(labels, ['capture-overlay-0', 'capture-overlay-1']);
      const ids = (await xdotool(['search', '--all', '--pid', String(run.app.pid), '--name', '^Screen Capture$'])).split('\n').filter((l) => /^\d+$/.test(l));
      const geometry = await Promise.all(ids.map(windowGeometry));
      const rects = geometry.map((g) => [g.x, g.y, g.width, g.height]).sort((a, b) => a[0] - b[0]);
      assert.deepEqual(
        rects,
        [
          [0, 0, 1920, 1080],
          [1920, 0, 1920, 1080],
        ],
        `selection windows ${JSON.stringify(ids)} at ${JSON.stringify(geometry)}, expected one on each monitor`,
      );

      await s.switchToLabel('capture-overlay-1');
      // Bottom right of RIGHT, where no window of ours lies: the painted root.
      await s.invokeNoWait('capture_selected_area', { coords: { x: 1800, y: 1000, width: 100, height: 60 }, monitorIndex: 1 });
      await s.switchToLabel('main');
      const [, text] = await eventually(async () => (await seen()).find(([n]) => n === 'captured-selection'), {
        what: 'captured-selection',
      });
      const img = pngOf(text);
      assert.equal(img.width, 100);
      assert.equal(img.height, 60);
      for (const [x, y] of [
        [0, 0],
        [99, 59],
        [50, 30],
      ]) {
        assert.ok(near(img.pixel(x, y), ROOT_RGB, 2), `selection pixel (${x}, ${y}) is ${img.pixel(x, y)}, expected the root's ${ROOT_RGB}`);
      }
      await eventually(async () => !Object.keys(await s.windowsByLabel()).some(isSelection), {
        what: 'the selection windows to close',
      });
      await s.switchToLabel('main');
    }, closeSelection),
  );

  test(
    'capture_to_base64 returns the monitor under the calling window',
    diagnosed(async () => {
      await s.switchToLabel('main');
      await xdotool(['windowmove', mainId, '2500', '100']);
      await eventually(async () => (await windowGeometry(mainId)).x === 2500, { what: 'the overlay on RIGHT' });
      let text = await ok('capture_to_base64');
      let img = pngOf(text);
      assert.equal(img.width, 1920);
      assert.equal(img.height, 1080);
      if (!near(img.pixel(1900, 1060), ROOT_RGB, 2)) keepArtifact('capture-right.png', Buffer.from(text, 'base64'));
      assert.ok(near(img.pixel(1900, 1060), ROOT_RGB, 2), `RIGHT's (1900, 1060) is ${img.pixel(1900, 1060)}, expected the root's ${ROOT_RGB}`);

      // On LEFT, where the dashboard is centred: its page fills the middle of the picture.
      await xdotool(['windowmove', mainId, '100', '100']);
      await eventually(async () => (await windowGeometry(mainId)).x === 100, { what: 'the overlay on LEFT' });
      const dash = await windowGeometry(dashId);
      assert.ok(dash.x < 1920 && dash.x + dash.width <= 1920, `dashboard at ${JSON.stringify(dash)}`);
      text = await ok('capture_to_base64');
      img = pngOf(text);
      assert.equal(img.width, 1920);
      if (near(img.pixel(dash.x + dash.width / 2, dash.y + dash.height / 2), ROOT_RGB, 2)) {
        keepArtifact('capture-left.png', Buffer.from(text, 'base64'));
      }
      const centre = img.pixel(dash.x + dash.width / 2, dash.y + dash.height / 2);
      assert.ok(!near(centre, ROOT_RGB, 2), `LEFT shows the root's ${centre} at the centre of the dashboard ${JSON.stringify(dash)}`);
      assert.ok(near(img.pixel(5, 1075), ROOT_RGB, 2), `LEFT's (5, 1075) is ${img.pixel(5, 1075)}, expected the root's ${ROOT_RGB}`);
    }),
  );

  test(
    'the overlay keeps its place across screenshots, hide and show, and resizes around its centre',
    diagnosed(async () => {
      await s.switchToLabel('main');
      // Resizes keep the overlay on the cursor's monitor: the cursor goes where the overlay goes.
      await xdotool(['mousemove', '2600', '700']);
      await xdotool(['windowmove', '--sync', mainId, '2400', '130']);
      const placed = await eventually(
        async () => {
          const g = await windowGeometry(mainId);
          return g.x === 2400 && g.y === 130 && g.width === 675 && g;
        },
        { what: 'the overlay at 2400, 130' },
      );
      const where = async () => {
        const g = await eventually(
          async () => {
            const w = await windowGeometry(mainId);
            return w.mapState === 'IsViewable' && w;
          },
          { what: 'the overlay shown' },
        );
        // The window manager places a mapped window on its own time.
        await sleep(400);
        const w = await windowGeometry(mainId);
        return [g.x, g.y, w.x, w.y];
      };

      // A screenshot hides the protected overlay around the grab.
      await ok('set_window_content_protected', { protected: true });
      try {
        for (let i = 1; i <= 2; i++) {
          await ok('capture_to_base64');
          assert.deepEqual(await where(), [2400, 130, 2400, 130], `after screenshot ${i}`);
        }
      } finally {
        await ok('set_window_content_protected', { protected: false });
      }

      // Hidden and shown twice with its shortcut.
      await ok('update_shortcuts', {
        config: { bindings: { toggle_window: { action: 'toggle_window', key: 'ctrl+alt+j', enabled: true } }, customActions: [] },
      });
      try {
        for (let i = 1; i <= 2; i++) {
          await xdotool(['key', 'ctrl+alt+j']);
          await eventually(async () => (await windowGeometry(mainId)).mapState === 'IsUnMapped', { what: `hidden (${i})` });
          await xdotool(['key', 'ctrl+alt+j']);
          assert.deepEqual(await where(), [2400, 130, 2400, 130], `after hide and show ${i}`);
        }
      } finally {
        await ok('update_shortcuts', { config: { bindings: {}, customActions: [] } });
      }

      // Wider for the chat column and back to the bar: the centre stays, so the bar stays put.
      const centre = (g) => g.x + g.width / 2;
      await ok('set_window_size', { width: 1100, height: 675 });
      const wide = await eventually(
        async () => {
          const g = await windowGeometry(mainId);
          return g.width === 1100 && g.height === 675 && g;
        },
        { what: 'the overlay 1100 wide' },
      );
      await sleep(300);
      const settled = await windowGeometry(mainId);
      assert.ok(Math.abs(centre(settled) - centre(placed)) <= 1, `centre ${centre(settled)}, was ${centre(placed)} (${JSON.stringify(wide)})`);
      assert.equal(settled.y, 130);
      await ok('set_window_height', { height: 99, resetWidth: true });
      await eventually(
        async () => {
          const g = await windowGeometry(mainId);
          return g.width === 675 && g.height === 99 && g;
        },
        { what: 'the overlay back at the bar' },
      );
      await sleep(300);
      const back = await windowGeometry(mainId);
      assert.deepEqual([back.x, back.y, back.width], [2400, 130, 675]);

      // The dashboard, closed and brought back, is where the user left it (all on screen: a window
      // manager may pull a window that sticks out back in when it maps it).
      await xdotool(['windowmove', '--sync', dashId, '250', '30']);
      const dash = await eventually(
        async () => {
          const g = await windowGeometry(dashId);
          return g.mapState === 'IsViewable' && g;
        },
        { what: 'the dashboard' },
      );
      await sleep(300);
      const dashBefore = await windowGeometry(dashId);
      await xtool('wmctrl', ['-i', '-c', `0x${Number(dashId).toString(16)}`]);
      await eventually(async () => (await windowGeometry(dashId)).mapState === 'IsUnMapped', { what: 'the dashboard hidden' });
      await ok('toggle_dashboard');
      await eventually(async () => (await windowGeometry(dashId)).mapState === 'IsViewable', { what: 'the dashboard shown' });
      await sleep(400);
      const dashAfter = await windowGeometry(dashId);
      assert.deepEqual([dashAfter.x, dashAfter.y], [dashBefore.x, dashBefore.y], `moved from ${JSON.stringify(dash)}`);
    }),
  );

  test('closing the dashboard hides it and toggle_dashboard brings it back', async () => {
    await xtool('wmctrl', ['-i', '-c', `0x${Number(dashId).toString(16)}`]);
    await eventually(async () => (await windowGeometry(dashId)).mapState === 'IsUnMapped', { what: 'the dashboard hidden' });
    await s.switchToLabel('dashboard');
    assert.equal(await s.executeSync('return document.visibilityState;'), 'hidden');
    await s.switchToLabel('main');
    assert.equal(await ok('toggle_dashboard'), null);
    await eventually(async () => (await windowGeometry(dashId)).mapState === 'IsViewable', { what: 'the dashboard shown' });
    assert.equal(await ok('toggle_dashboard'), null);
    await eventually(async () => (await windowGeometry(dashId)).mapState === 'IsUnMapped', { what: 'hidden again' });
    assert.equal(await ok('open_dashboard'), null);
    await eventually(async () => (await windowGeometry(dashId)).mapState === 'IsViewable', { what: 'opened' });
  });
});
