// The overlay bar's page in the real program under openbox, signed in against the local server:
// real X clicks on its controls grow the window to the panel height and back, clicks outside the
// measured controls reach the window beneath (also right after a control appears in a taller
// overlay), a height the user gives the window is kept, a window-manager move from the drag
// handle collapses the overlay when it ends, a double-click on the handle re-centres it, a
// bug-report shot shows the dashboard, and the stored window settings reach the X window
// (always on top, privacy mode) at start and on change.
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { eventually as poll } from './lib/eventually.mjs';
import { decodePng } from './lib/png.mjs';
import { startServer } from './lib/server.mjs';
import { signIn } from './lib/signIn.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, windowGeometry, xdotool, xprop } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const PROFILE = 'overlaybar';
const EMAIL = 'bar@example.com';

const eventually = (fn, options) => poll(fn, { timeoutMs: 8_000, ...options });

async function windowId(pid, title) {
  const out = await xdotool(['search', '--all', '--pid', String(pid), '--name', `^${title}$`]).catch(() => '');
  return out.split('\n').find((l) => /^\d+$/.test(l)) ?? null;
}

describe('the overlay bar', () => {
  let srv;
  let run;
  let s;
  let mainId;
  let dashId;

  async function start() {
    ({ run, s } = await startWithServer({ srv, profile: PROFILE }));
    mainId = await eventually(() => windowId(run.app.pid, 'Tavelin - AI Assistant'), { what: 'the overlay window' });
    dashId = await eventually(() => windowId(run.app.pid, 'Tavelin - Dashboard'), { what: 'the dashboard window' });
  }

  // The screen point at the centre of the element `css` of the overlay page.
  async function screenPoint(css) {
    await s.switchToLabel('main');
    const rect = () =>
      s.executeSync(
        `const e = document.querySelector(arguments[0]); if (!e) return null;
         const b = e.getBoundingClientRect(); return b.width > 0 ? [b.left + b.width / 2, b.top + b.height / 2] : null;`,
        [css],
      );
    await eventually(rect, { what: css });
    // A control that just appeared moves its neighbours; like a person, click once the page has
    // drawn it (the first frames after start-up can take long on a software renderer).
    await frames(2);
    const r = await rect();
    const g = await windowGeometry(mainId);
    return [Math.round(g.x + r[0]), Math.round(g.y + r[1])];
  }

  // Waits for `n` animation frames of the overlay page: what it measured in them has been sent.
  async function frames(n) {
    await s.switchToLabel('main');
    await s.executeAsync(
      `const [n, done] = arguments; let left = n;
       const step = () => (--left > 0 ? requestAnimationFrame(step) : setTimeout(() => done(true), 30));
       requestAnimationFrame(step);`,
      [n],
    );
  }

  async function clickAt([x, y]) {
    await xdotool(['mousemove', String(x), String(y), 'click', '1']);
  }

  const height = async () => (await windowGeometry(mainId)).height;

  before(async () => {
    srv = await startServer();
    await start();
    await signIn(s, srv, EMAIL);
    await s.switchToLabel('main');
    // The overlay follows the sign-in made in the dashboard (a reload if it has not by then).
    const shown = await eventually(() => s.executeSync('return !!document.querySelector(\'[data-testid="overlay-bar"]\');'), {
      what: 'the bar after sign-in',
    }).catch(() => false);
    if (!shown) {
      await s.executeSync('location.reload(); return true;');
      await s.waitFor('[data-testid="overlay-bar"]', 20_000);
    }
  });

  after(async () => {
    await run?.stop();
    await srv?.stop();
  });

  test('a screenshot of the overlay shows the drawn bar and nothing around it', async () => {
    await s.switchToLabel('main');
    const [bar, dpr] = await s.executeSync(
      `const b = document.querySelector('[data-testid="overlay-bar"]').getBoundingClientRect();
       return [[b.left, b.top, b.width, b.height], window.devicePixelRatio];`,
    );
    const inside = [Math.round((bar[0] + 6) * dpr), Math.round((bar[1] + bar[3] / 2) * dpr)];
    const outside = [Math.round((bar[0] + bar[2] + 20) * dpr), Math.round((bar[1] + bar[3] / 2) * dpr)];
    assert.ok(outside[0] < 675 * dpr, `the bar is ${bar[2]} px wide`);
    const img = decodePng(await s.screenshot());
    assert.notDeepEqual(img.pixel(...inside), img.pixel(...outside));
  });

  test('a real click on listen grows the window to the panel height, and one on the panel toggle shrinks it back', async () => {
    assert.equal(await height(), 99);
    // Listening opens the panel.
    await clickAt(await screenPoint('[data-testid="listen-toggle"]'));
    await eventually(async () => (await height()) === 675 || null, { what: 'the panel height' });
    await s.switchToLabel('main');
    assert.equal(await s.executeSync('return window.innerHeight;'), 675);
    await clickAt(await screenPoint('[data-testid="panel-toggle"]'));
    await eventually(async () => (await height()) === 99 || null, { what: 'the bar height' });
  });

  test('clicks pass through outside the measured controls, also right after a control appears', async () => {
    // The overlay open over the dashboard.
    await clickAt(await screenPoint('[data-testid="panel-toggle"]'));
    await eventually(async () => (await height()) === 675 || null, { what: 'the panel height' });
    const dash = await windowGeometry(dashId);
    await xdotool(['mousemove', String(dash.x + 20), String(dash.y + 20)]);
    await xdotool(['windowmove', mainId, String(dash.x + 40), String(dash.y + 20)]);
    const g = await eventually(
      async () => {
        const w = await windowGeometry(mainId);
        return w.x === dash.x + 40 && w;
      },
      { what: 'the overlay over the dashboard' },
    );

    const record = 'window.__clicks = []; addEventListener("mousedown", (e) => window.__clicks.push([e.clientX, e.clientY]), true); return true;';
    const clicks = () => s.executeSync('return window.__clicks.length;');
    await s.switchToLabel('dashboard');
    await s.executeSync(record);
    await s.switchToLabel('main');
    await s.executeSync(record);

    // Below the bar, inside the overlay window, beside the copilot's panel: nothing of ours is there.
    const freeX = await s.executeSync(
      `const p = document.querySelector('[data-radix-popper-content-wrapper]');
       const right = p ? p.getBoundingClientRect().right : 0;
       return Math.round(right > 0 ? (right + innerWidth) / 2 : 60);`,
    );
    assert.ok(freeX < 675 - 10, `room beside the panel (free column at ${freeX})`);
    const empty = [g.x + freeX, g.y + 420];
    await clickAt(empty);
    await s.switchToLabel('dashboard');
    await eventually(async () => (await clicks()) === 1 || null, { what: 'the click below the bar reaching the dashboard' });
    await s.switchToLabel('main');
    assert.equal(await clicks(), 0);

    // A control appears there: it takes the very next click, without waiting for any timer.
    await s.executeSync(
      `const b = document.createElement('button'); b.id = 'late'; b.setAttribute('data-overlay-interactive', '');
       Object.assign(b.style, { position: 'fixed', left: (arguments[0] - 20) + 'px', top: '400px', width: '40px', height: '40px', zIndex: 1000 });
       document.body.appendChild(b); return true;`,
      [freeX],
    );
    await frames(2);
    await clickAt(empty);
    await eventually(async () => (await clicks()) === 1 || null, { what: 'the click on the new control' });
    await s.switchToLabel('dashboard');
    assert.equal(await clicks(), 1, 'the click on the new control went through to the dashboard');

    await s.switchToLabel('main');
    await s.executeSync('document.getElementById("late").remove(); return true;');
    await clickAt(await screenPoint('[data-testid="panel-toggle"]'));
    await eventually(async () => (await height()) === 99 || null, { what: 'the bar height' });
  });

  test('a height the user gives the window by hand is kept when the panel opens, and dropped when it closes', async () => {
    await xdotool(['windowsize', mainId, '675', '400']);
    await eventually(async () => (await height()) === 400 || null, { what: 'the window at 400 px' });
    // The page hears of the resize from the shell.
    await sleep(300);
    await clickAt(await screenPoint('[data-testid="panel-toggle"]'));
    await s.switchToLabel('main');
    await eventually(
      async () => (await s.executeSync('return document.querySelector(\'[data-testid="panel-toggle"]\').getAttribute("aria-expanded");')) === 'true' || null,
      {
        what: 'the panel open',
      },
    );
    await sleep(500);
    assert.equal(await height(), 400, "opening the panel replaced the user's height");
    await clickAt(await screenPoint('[data-testid="panel-toggle"]'));
    await eventually(async () => (await height()) === 99 || null, { what: 'the bar height' });
  });

  test('dragging the handle moves the window, and the overlay collapses once the move ends, unless the panel is open', async () => {
    const drag = async () => {
      const before = await windowGeometry(mainId);
      const [x, y] = await screenPoint('[data-testid="drag-handle"]');
      await xdotool(['mousemove', String(x), String(y), 'mousedown', '1']);
      for (let i = 1; i <= 5; i++) await xdotool(['mousemove', String(x + i * 20), String(y + i * 10)]);
      // On a busy machine the window manager may get the drag only after the last step: the
      // pointer keeps still but not quite until the window is where it says, or time is up.
      const followed = async () => {
        const g = await windowGeometry(mainId);
        return g.x - before.x === 100 && g.y - before.y === 50;
      };
      for (const deadline = Date.now() + 10_000; !(await followed()) && Date.now() < deadline;) {
        await xdotool(['mousemove', String(x + 101), String(y + 50)]);
        await xdotool(['mousemove', String(x + 100), String(y + 50)]);
        await sleep(100);
      }
      await xdotool(['mouseup', '1']);
      return before;
    };

    // Taller than the bar without a popover: the move ends in the collapse.
    await xdotool(['windowsize', mainId, '675', '500']);
    await eventually(async () => (await height()) === 500 || null, { what: 'the window at 500 px' });
    await sleep(300);
    const before = await drag();
    const after = await eventually(
      async () => {
        const g = await windowGeometry(mainId);
        return g.height === 99 && g;
      },
      { what: 'the collapse after the move' },
    );
    assert.equal(after.x - before.x, 100);
    assert.equal(after.y - before.y, 50);

    // The copilot's panel is a popover: the window moves and keeps its height.
    await clickAt(await screenPoint('[data-testid="panel-toggle"]'));
    await eventually(async () => (await height()) === 675 || null, { what: 'the panel height' });
    const start = await drag();
    const moved = await eventually(
      async () => {
        const g = await windowGeometry(mainId);
        return g.x - start.x === 100 && g;
      },
      { what: 'the move with the panel open' },
    );
    await sleep(500);
    assert.equal(moved.y - start.y, 50);
    assert.equal(await height(), 675, 'the open panel was cut off by a collapse');
    await clickAt(await screenPoint('[data-testid="panel-toggle"]'));
    await eventually(async () => (await height()) === 99 || null, { what: 'the bar height' });
  });

  test('a double-click on the drag handle re-centres the overlay on its monitor', async () => {
    await xdotool(['windowmove', mainId, '2100', '500']);
    await eventually(async () => (await windowGeometry(mainId)).x === 2100 || null, { what: 'the overlay moved away' });
    const [x, y] = await screenPoint('[data-testid="drag-handle"]');
    await xdotool(['mousemove', String(x), String(y), 'click', '--repeat', '2', '--delay', '80', '1']);
    const g = await eventually(
      async () => {
        const w = await windowGeometry(mainId);
        return w.y === 54 && w;
      },
      { what: 'the overlay back at the top' },
    );
    assert.equal(g.x, 1920 + Math.trunc((1920 - g.width) / 2));
  });

  test('the bar stays where it is when the chat column opens and when the panel collapses', async () => {
    await xdotool(['windowmove', '--sync', mainId, '2200', '150']);
    await eventually(
      async () => {
        const g = await windowGeometry(mainId);
        return (g.x === 2200 && g.y === 150) || null;
      },
      { what: 'the overlay at 2200, 150' },
    );
    const bar = async () => {
      await sleep(300); // the window manager and then the page settle on their own time
      const [x, y] = await screenPoint('[data-testid="overlay-bar"]');
      return { x, y, window: await windowGeometry(mainId) };
    };
    const start = await bar();
    const still = (now, what) =>
      assert.ok(Math.abs(now.x - start.x) <= 1 && now.y === start.y, `${what}: the bar went from ${JSON.stringify(start)} to ${JSON.stringify(now)}`);

    await clickAt(await screenPoint('[data-testid="panel-toggle"]'));
    await eventually(async () => (await height()) === 675 || null, { what: 'the panel height' });
    still(await bar(), 'the panel opened');
    await clickAt(await screenPoint('button[aria-label="Chat with data"]'));
    await eventually(async () => (await windowGeometry(mainId)).width > 675 || null, { what: 'the window wider for the chat column' });
    still(await bar(), 'the chat column opened');
    await clickAt(await screenPoint('[data-testid="panel-toggle"]'));
    await eventually(
      async () => {
        const g = await windowGeometry(mainId);
        return (g.height === 99 && g.width === 675) || null;
      },
      { what: 'the bar alone' },
    );
    still(await bar(), 'the panel collapsed');

    // The next tests start from the default layout.
    await s.switchToLabel('main');
    await s.executeSync("localStorage.removeItem('panel_layout'); return true;");
  });

  test('resizes that follow each other closely leave the window where it is', async () => {
    // A second resize that comes while the window manager is still applying the first must not
    // take the size on its way for a window frame (the window was then pulled to the screen's top).
    await s.switchToLabel('main');
    const moved = [];
    for (let i = 0; i < 16; i++) {
      await xdotool(['windowmove', '--sync', mainId, '2200', '150']);
      await eventually(async () => (await windowGeometry(mainId)).y === 150 || null, { what: 'the overlay at y 150' });
      await s.executeAsync(
        `const [gap, done] = arguments; const { invoke } = window.__TAVELIN__;
         const first = invoke('set_window_height', { height: 675 });
         setTimeout(() => Promise.all([first, invoke('set_window_height', { height: 675 })]).then(() => done(true), (e) => done(String(e))), gap);`,
        [i % 6],
      );
      await sleep(250);
      const g = await windowGeometry(mainId);
      if (g.y !== 150) moved.push({ gap: i % 6, y: g.y });
      await s.executeAsync(`const done = arguments[0]; window.__TAVELIN__.invoke('set_window_height', { height: 99 }).then(() => done(true), (e) => done(String(e)));`);
      await eventually(async () => (await height()) === 99 || null, { what: 'the bar height' });
    }
    assert.deepEqual(moved, [], 'the window moved on a resize');
  });

  test("a bug-report capture shows the dashboard's page, with privacy mode kept on the window", async () => {
    await s.switchToLabel('dashboard');
    await s.executeSync(
      `localStorage.setItem('customizable', JSON.stringify({
         privacyMode: { isEnabled: true }, alwaysOnTop: { isEnabled: true },
         autostart: { isEnabled: false }, cursor: { type: 'default' } }));
       return true;`,
    );
    await s.navigate('tavelin://localhost/report-bug');
    const capture = await s.waitFor('[data-testid="bug-capture-bar"] button[title="Go to the broken screen first, then capture"]', 20_000);
    await eventually(async () => /_TAVELIN_CONTENT_PROTECTED\(CARDINAL\) = 1/.test(await xprop(['-id', dashId, '_TAVELIN_CONTENT_PROTECTED'])), {
      what: 'the dashboard protected',
    });
    await s.click(capture);
    const img = await s.waitFor('img[alt^="Screenshot 1 of /report-bug"]', 15_000);
    const src = await s.attribute(img, 'src');
    const png = decodePng(Buffer.from(src.replace(/^data:image\/png;base64,/, ''), 'base64'));
    const g = await windowGeometry(dashId);
    // The shot covers the window with its frame.
    assert.ok(png.width >= g.width && png.width <= g.width + 40, `a shot ${png.width} px wide of a window ${g.width} px wide`);
    const colours = new Set();
    for (let y = 0; y < png.height; y += 17) for (let x = 0; x < png.width; x += 17) colours.add(png.pixel(x, y).join());
    assert.ok(colours.size > 3, `only ${colours.size} colours in the shot`);
    assert.match(await xprop(['-id', dashId, '_TAVELIN_CONTENT_PROTECTED']), /= 1/);
    // Back to the defaults for the tests after this one.
    await s.executeSync("localStorage.removeItem('customizable'); return true;");
    await s.switchToLabel('main');
  });

  test('always on top and privacy mode reach the X window, on change and at the next start', async () => {
    const state = async () => xprop(['-id', mainId, '_NET_WM_STATE', '_TAVELIN_CONTENT_PROTECTED']);
    const props = await eventually(
      async () => {
        const p = await state();
        return /_TAVELIN_CONTENT_PROTECTED\(CARDINAL\) = 0/.test(p) && p;
      },
      { what: 'privacy off' },
    );
    assert.match(props, /_NET_WM_STATE_ABOVE/);

    // A change made in another window reaches the overlay through shared storage.
    await s.switchToLabel('dashboard');
    await s.executeSync(
      `localStorage.setItem('customizable', JSON.stringify({
         privacyMode: { isEnabled: true }, alwaysOnTop: { isEnabled: false },
         autostart: { isEnabled: false }, cursor: { type: 'default' } }));
       return true;`,
    );
    await eventually(
      async () => {
        const p = await state();
        return /_TAVELIN_CONTENT_PROTECTED\(CARDINAL\) = 1/.test(p) && !/_NET_WM_STATE_ABOVE/.test(p) && p;
      },
      { what: 'privacy on and always on top off' },
    );

    // Stored, they apply again at the next start; a damaged member reads as its default.
    await s.executeSync(
      `localStorage.setItem('customizable', JSON.stringify({
         privacyMode: { isEnabled: true }, alwaysOnTop: {}, autostart: { isEnabled: false }, cursor: { type: 'default' } }));
       return true;`,
    );
    await run.stop();
    await start();
    await eventually(
      async () => {
        const p = await state();
        return /_TAVELIN_CONTENT_PROTECTED\(CARDINAL\) = 1/.test(p) && /_NET_WM_STATE_ABOVE/.test(p) && p;
      },
      { what: 'privacy on and always on top back on after the restart', timeoutMs: 20_000 },
    );
  });
});
