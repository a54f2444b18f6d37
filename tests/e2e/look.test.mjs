// How the windows look in the real program: what a pointer reaches where pieces overlap, lines
// that must wrap as text, buttons that stay where the next click goes, and the overlay's panel
// over a busy window under a compositing window manager (as on a desktop), read from a real
// screen grab.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { eventually } from './lib/eventually.mjs';
import { decodePng } from './lib/png.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { keepArtifact, windowGeometry, windowsOfPid, xdotool } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

const ORIGIN = 'tavelin://localhost';

// What the pointer reaches at the centre of the first element matching `css`: true when it is
// that element or inside it, else a description of what covers it.
const REACHES = `
  const el = document.querySelector(arguments[0]);
  if (!el) return 'no ' + arguments[0];
  el.scrollIntoView({ block: 'nearest' });
  const r = el.getBoundingClientRect();
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return hit && (hit === el || el.contains(hit)) ? true : (hit ? hit.tagName + '.' + hit.className + ' ' + (hit.textContent || '').slice(0, 40) : 'nothing');`;

const rectOf = (s, css) => s.executeSync('return document.querySelector(arguments[0]).getBoundingClientRect().toJSON();', [css]);

describe('the dashboard in the real window', () => {
  let srv;
  let run;
  let s;

  before(async () => {
    ({ srv, run, s } = await startWithServer({ profile: 'look-dashboard', email: 'look@example.com' }));
    await s.switchToLabel('dashboard');
  });
  after(async () => {
    await run?.stop();
    await srv?.stop();
  });

  test('the bug-report bar covers nothing of the page, "Copy message" included', async () => {
    await s.navigate(`${ORIGIN}/report-bug`);
    await s.waitFor('[data-testid="bug-capture-bar"]');
    const copy = await s.executeSync(
      `const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Copy message');
       b.setAttribute('data-probe', 'copy'); return !!b;`,
    );
    assert.equal(copy, true);
    assert.equal(await s.executeSync(REACHES, ['[data-probe="copy"]']), true);
    const bar = await rectOf(s, '[data-testid="bug-capture-bar"]');
    const page = await rectOf(s, 'main');
    assert.ok(page.bottom <= bar.top + 1, `the page ends at ${page.bottom}, above the bar at ${bar.top}`);
  });

  test('a dialog whose content changes stays where it is: its top does not move from step to step', async () => {
    await s.navigate(`${ORIGIN}/profile`);
    await eventually(
      () =>
        s.executeSync(
          `const b = [...document.querySelectorAll('main button')].find((e) => e.textContent.trim() === 'Build with AI');
           if (b) b.setAttribute('data-probe', 'build'); return !!b;`,
        ),
      { what: 'the profile page' },
    );
    await s.click(await s.find('[data-probe="build"]'));
    await s.waitFor('[role="dialog"]');
    await sleep(300);
    const top = async () => (await rectOf(s, '[role="dialog"]')).top;
    const heights = [];
    const first = await top();
    for (let i = 0; i < 3; i++) {
      heights.push((await rectOf(s, '[role="dialog"]')).height);
      await s.executeSync(`[...document.querySelectorAll('[role="dialog"] button')].find((e) => e.textContent.trim() === 'Next').click(); return 1;`);
      await sleep(200);
      assert.equal(await top(), first, `the dialog's top after step ${i + 1}`);
    }
    assert.ok(new Set(heights).size > 1, `the steps have different heights (${heights.join(', ')}), or this shows nothing`);
    await s.executeSync("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return 1;");
  });

  test("no page's header runs under the globe and the account button, and both stay reachable", { timeout: 240_000 }, async () => {
    // A stored conversation (its recap's header has three buttons) and an interview of prepared
    // questions (a session's header has "Exit"; prepared questions need no model).
    const template = {
      id: 'custom-m0000000-look1',
      title: 'Look interview',
      roleLevel: 'Engineer',
      focusAreas: ['APIs'],
      customQuestions: ['Tell me about a migration you led.'],
    };
    await s.executeSync('localStorage.setItem("interview_templates_v1", arguments[0]); return true;', [JSON.stringify([template])]);
    const seeded = await s.executeAsync(
      `const done = arguments[arguments.length - 1];
       (async () => {
         for (let i = 0; i < 200 && !window.__TAVELIN_DATA__; i++) await new Promise((r) => setTimeout(r, 50));
         const t = Date.now();
         await window.__TAVELIN_DATA__.saveConversation({ id: 'conv_look', title: 'A conversation with a title long enough to reach the corner of the window', createdAt: t - 60000, updatedAt: t,
           messages: [{ id: 'conv_look_m0', role: 'user', content: 'Hello there', timestamp: t - 1000, origin: 'transcript', speaker: 'Them' }] });
       })().then(() => done(true), (e) => done(String(e)));`,
      [],
      30_000,
    );
    assert.equal(seeded, true);

    // Every element drawn in the page's header, against the corner's buttons.
    const overlaps = () =>
      s.executeSync(`
        const corner = [...document.querySelectorAll('[data-testid="frame-corner-buttons"] > *')].map((b) => ({ b, r: b.getBoundingClientRect() }));
        const header = document.querySelector('[data-testid="page-header"]');
        if (!header || corner.length < 2) return { missing: !header ? 'the page header' : 'the corner buttons' };
        const hits = [];
        for (const el of header.querySelectorAll('*')) {
          const r = el.getBoundingClientRect();
          if (r.width === 0 || r.height === 0) continue;
          for (const c of corner) {
            if (r.left < c.r.right && c.r.left < r.right && r.top < c.r.bottom && c.r.top < r.bottom) {
              hits.push((el.textContent || el.tagName).trim().slice(0, 30) + ' over ' + (c.b.getAttribute('aria-label') || c.b.textContent));
            }
          }
        }
        const unreachable = corner.filter(({ b, r }) => {
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return !(hit === b || b.contains(hit));
        }).map(({ b }) => b.getAttribute('aria-label') || b.textContent);
        const buttons = [...header.querySelectorAll('button')].map((b) => b.textContent.trim() || b.getAttribute('aria-label'));
        return { hits, unreachable, buttons };`);
    const check = async (where, wantButton) => {
      const r = await eventually(
        async () => {
          const o = await overlaps();
          return !o.missing && (!wantButton || o.buttons.includes(wantButton)) ? o : null;
        },
        { what: `the header of ${where}${wantButton ? ` with "${wantButton}"` : ''}`, timeoutMs: 20_000 },
      );
      assert.deepEqual(r.hits, [], `${where}: ${r.hits.join('; ')}`);
      assert.deepEqual(r.unreachable, [], `${where}: covered corner buttons`);
    };

    const pages = [
      ['/personas', 'Create New'],
      ['/interview-practice', 'How it works'],
      ['/chats/view/conv_look', 'Delete'],
      ['/dashboard'],
      ['/chats'],
      ['/memory'],
      ['/profile'],
      ['/audio'],
      ['/screenshot'],
      ['/responses'],
      ['/shortcuts'],
      ['/settings'],
      ['/report-bug'],
    ];
    for (const [route, button] of pages) {
      await s.navigate(`${ORIGIN}${route}`);
      await check(route, button);
    }

    // A practice session's "Exit".
    await s.navigate(`${ORIGIN}/interview-practice`);
    const card = `//article[@aria-label=${JSON.stringify(template.title)}]`;
    const find = (xpath) =>
      eventually(async () => Object.values(await s.request('POST', '/element', { using: 'xpath', value: xpath }).catch(() => ({})))[0] ?? null, { what: xpath });
    await s.click(await find(`${card}//button[contains(normalize-space(.), "Details")]`));
    await s.click(await find(`${card}//button[normalize-space(.)="Start practice"]`));
    await check('a practice session', 'Exit');
    keepArtifact('look-header-session.png', await s.screenshot());
    await s.click(await find('//header//button[normalize-space(.)="Exit"]'));
  });

  test("a dialog's backdrop is over the header's buttons", async () => {
    await s.navigate(`${ORIGIN}/settings`);
    await s.click(await s.waitFor('button[title="Close your account and delete your data"]'));
    await s.waitFor('[role="dialog"]');
    await sleep(300);
    const covered = await s.executeSync(
      `return [...document.querySelectorAll('button[aria-label="Open in browser"], [data-testid="account-button"]')].map((b) => {
         const r = b.getBoundingClientRect();
         const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
         return { face: b.textContent.trim() || b.getAttribute('aria-label'), reached: hit === b || b.contains(hit) };
       });`,
    );
    assert.ok(covered.length >= 2, JSON.stringify(covered));
    for (const c of covered) assert.equal(c.reached, false, `${c.face} is drawn above the backdrop`);
  });
});

describe('onboarding in the real window', () => {
  let srv;
  let run;
  let s;

  before(async () => {
    ({ srv, run, s } = await startWithServer({ profile: 'look-onboarding', email: 'new@example.com', onboarded: false }));
    await s.switchToLabel('dashboard');
    await s.waitFor('[data-testid="onboarding"][data-step="welcome"]');
  });
  after(async () => {
    await run?.stop();
    await srv?.stop();
  });

  const button = async (name) => {
    const found = await s.executeSync(
      `const b = [...document.querySelectorAll('[data-testid="onboarding"] button')].find((e) => e.textContent.trim() === arguments[0]);
       document.querySelectorAll('[data-probe]').forEach((e) => e.removeAttribute('data-probe'));
       if (b) b.setAttribute('data-probe', 'button'); return !!b;`,
      [name],
    );
    assert.ok(found, `no button "${name}"`);
    return rectOf(s, '[data-probe="button"]');
  };
  const step = (name) => s.waitFor(`[data-testid="onboarding"][data-step="${name}"]`);

  test('"Recommended first" starts a sentence that wraps under it, not a column beside it', async () => {
    await button("Let's set you up");
    await s.click(await s.find('[data-probe="button"]'));
    await step('profile');
    const lines = await s.executeSync(`
      const p = document.querySelector('[data-status="recommended"]');
      const strong = p.querySelector('strong').getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(p);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0);
      return { paragraph: p.getBoundingClientRect().left, strong: strong.left, lines: new Set(rects.map((r) => Math.round(r.top))).size,
               lastLineLeft: rects[rects.length - 1].left };`);
    assert.ok(lines.lines >= 2, `the sentence takes ${lines.lines} line(s)`);
    assert.ok(Math.abs(lines.lastLineLeft - lines.paragraph) <= 1, `a wrapped line starts at ${lines.lastLineLeft}, the paragraph at ${lines.paragraph}`);
  });

  test('"Continue" stays where it was from step to step and when a step grows', async () => {
    await step('profile');
    const first = await button('Continue');
    await s.click(await s.find('[data-probe="button"]'));
    await step('persona');
    assert.deepEqual(await button('Continue'), first);
    await s.click(await s.find('[data-probe="button"]'));
    await step('privacy');
    assert.deepEqual(await button('Continue'), first);
    await button('What this means during a call');
    await s.click(await s.find('[data-probe="button"]'));
    await s.waitFor('[data-testid="onboarding"] [aria-expanded="true"]');
    assert.deepEqual(await button('Continue'), first);
  });
});

// Relative luminance of an sRGB pixel, and the contrast of two luminances (WCAG).
const channel = (v) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
const contrast = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);

describe('the panel over a busy window, with a compositor', () => {
  let srv;
  let run;
  let s;
  let compositor;

  before(async () => {
    // Without a compositing manager the overlay's transparent parts are black: nothing shows through.
    compositor = spawn('xcompmgr', [], { stdio: 'ignore' });
    await new Promise((resolve, reject) => {
      compositor.once('spawn', resolve);
      compositor.once('error', (e) => reject(new Error(`xcompmgr did not start (run scripts/setup.sh): ${e.message}`)));
    });
    ({ srv, run, s } = await startWithServer({ profile: 'look-compositor', email: 'busy@example.com' }));
  });
  after(async () => {
    await run?.stop();
    await srv?.stop();
    if (compositor && compositor.exitCode === null) {
      compositor.kill();
      await new Promise((r) => compositor.once('exit', r));
    }
  });

  test('at the default transparency the busy window barely shows through and the text stays legible', async () => {
    // The dashboard becomes the busy window: white text on black, edge to edge.
    await s.switchToLabel('dashboard');
    await s.navigate(`${ORIGIN}/settings`);
    await s.waitFor('main h1');
    await s.executeSync(`const d = document.createElement('div');
      d.style.cssText = 'position:fixed;inset:0;z-index:2147483646;background:#000;color:#fff;font:bold 16px/20px sans-serif;overflow:hidden;word-break:break-all';
      d.textContent = 'The quick brown fox jumps over the lazy dog 0123456789 '.repeat(400);
      document.body.appendChild(d); return 1;`);
    const dash = await s.executeSync('return [window.screenX, window.screenY];');

    // The panel open over it.
    await s.switchToLabel('main');
    assert.equal(await s.executeSync("return localStorage.getItem('transparency');"), null, 'the default transparency');
    await s.click(await s.waitFor('[data-testid="listen-toggle"]'));
    // Listening opens the panel, or its toggle does.
    const toggle = await s.waitFor('[data-testid="panel-toggle"]');
    await sleep(500);
    if ((await s.attribute(toggle, 'aria-expanded')) !== 'true') await s.click(toggle);
    await s.waitFor('[data-testid="panel-toggle"][aria-expanded="true"]');
    await s.waitFor('[data-testid="copilot-panel"]');
    const ids = await windowsOfPid(run.app.pid);
    let mainId;
    for (const id of ids) if ((await windowGeometry(id)).height === 675) mainId = id;
    assert.ok(mainId, 'the overlay window');
    // Over the dashboard, at its panel height, and still so after a moment (nothing resizes it).
    const settled = async () => {
      const g = await windowGeometry(mainId);
      if (g.x !== dash[0] + 300 || g.y !== dash[1] + 100) {
        await xdotool(['windowmove', mainId, String(dash[0] + 300), String(dash[1] + 100)]);
        return null;
      }
      return g.height === 675 ? g : null;
    };
    const overlay = await eventually(
      async () => {
        const g = await settled();
        if (!g) return null;
        await sleep(800);
        return (await settled()) && g;
      },
      { what: 'the overlay over the dashboard with its panel', timeoutMs: 15_000 },
    );

    // Where the panel's text and an empty part of its plate are on the screen.
    const parts = await s.executeSync(`
      const panel = document.querySelector('[data-testid="copilot-panel"]').getBoundingClientRect();
      const text = [...document.querySelectorAll('[data-testid="copilot-panel"] *')]
        .find((e) => e.children.length === 0 && /captured speech will show up here/.test(e.textContent)).getBoundingClientRect();
      return { dpr: devicePixelRatio, panel: panel.toJSON(), text: text.toJSON() };`);

    await s.switchToLabel('dashboard');
    const b64 = await s.executeAsync("const done = arguments[0]; window.__TAVELIN__.invoke('capture_to_base64', {}).then(done, (e) => done({ error: String(e) }));");
    assert.equal(typeof b64, 'string', JSON.stringify(b64));
    assert.ok(await settled(), 'the overlay stayed where it was during the grab');
    // Kept with the logs, for a look when the figures below fail.
    keepArtifact('look-busy-window.png', Buffer.from(b64, 'base64'));
    const img = decodePng(Buffer.from(b64, 'base64'));
    // The grab is of the dashboard's monitor; the two monitors are 1920 px wide, side by side.
    const monitorX = Math.floor(overlay.x / 1920) * 1920;
    const at = (x, y) => [Math.round(overlay.x - monitorX + x * parts.dpr), Math.round(overlay.y + y * parts.dpr)];

    // The plate below the text, over the busy window's letters and the black between them.
    const plate = [];
    for (let y = parts.text.bottom + 120; y < parts.panel.bottom - 40; y += 1) {
      for (let x = parts.text.left; x < parts.panel.right - 30; x += 1) plate.push(luminance(img.pixel(...at(x, y))));
    }
    const plateMin = Math.min(...plate);
    const plateMax = Math.max(...plate);
    assert.ok(plate.length > 10_000, `${plate.length} plate pixels`);
    assert.ok(contrast(plateMin, plateMax) <= 1.1, `the busy window's letters show through the plate at a contrast of ${contrast(plateMin, plateMax).toFixed(2)}`);

    // The panel's text: its darkest pixels are the cores of its letters.
    const text = [];
    for (let y = Math.ceil(parts.text.top); y < parts.text.bottom; y++) {
      for (let x = Math.ceil(parts.text.left); x < parts.text.right; x++) text.push(luminance(img.pixel(...at(x, y))));
    }
    text.sort((a, b) => a - b);
    const letters = text[Math.floor(text.length * 0.005)];
    assert.ok(contrast(letters, plateMin) >= 4.5, `the text has a contrast of ${contrast(letters, plateMin).toFixed(2)} on the plate`);
  });
  // What of the side bar's texts is cut off: each text's extent against every box that clips
  // it (the bar itself among them), and every icon button without a tooltip of its name.
  const RAIL_FAULTS = `
    const rail = document.querySelector('nav[aria-label="Copilot"]');
    const faults = [];
    const clippers = (el) => {
      const out = [];
      for (let p = el.parentElement; p && p !== document.body; p = p.parentElement) {
        const st = getComputedStyle(p);
        if (st.overflowX !== 'visible' || p === rail) out.push(p);
      }
      return out;
    };
    const walker = document.createTreeWalker(rail, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (!n.textContent.trim() || n.parentElement.closest('[role="tooltip"]')) continue;
      const range = document.createRange();
      range.selectNodeContents(n);
      const t = range.getBoundingClientRect();
      for (const c of clippers(n.parentElement)) {
        const r = c.getBoundingClientRect();
        if (t.left < r.left - 0.5 || t.right > r.right + 0.5) faults.push(JSON.stringify(n.textContent.trim()) + ' runs past ' + (c.className || c.tagName) + ' (' + Math.round(t.left) + '-' + Math.round(t.right) + ' in ' + Math.round(r.left) + '-' + Math.round(r.right) + ')');
      }
      const own = n.parentElement;
      if (own.scrollWidth > own.clientWidth + 1 && getComputedStyle(own).overflowX !== 'visible') faults.push(JSON.stringify(n.textContent.trim()) + ' is cut in its own box');
    }
    // A switch is named by the text beside it; every other button without text is an icon.
    for (const b of rail.querySelectorAll('button:not([role="switch"])')) {
      if (b.textContent.trim()) continue;
      const tip = b.parentElement.querySelector(':scope > [role="tooltip"]');
      if (!tip || tip.textContent.trim() !== b.getAttribute('aria-label')) faults.push('the icon ' + b.getAttribute('aria-label') + ' has no tooltip of its name');
    }
    return { faults, width: rail.getBoundingClientRect().width, rect: rail.getBoundingClientRect().toJSON(), dpr: devicePixelRatio };`;

  // The overlay as the test before leaves it: over the busy dashboard, listening.
  test("the panel's side bar: every label fits or has a tooltip, its width holds beside a long line, and it stands on its plate", async () => {
    await s.switchToLabel('main');
    const listen = await s.waitFor('[data-testid="listen-toggle"]');
    if ((await s.attribute(listen, 'aria-pressed')) !== 'true') await s.click(listen);
    await s.waitFor('nav[aria-label="Copilot"]');
    let rail = await s.executeSync(RAIL_FAULTS);
    assert.deepEqual(rail.faults, [], 'the narrow bar');
    assert.ok(Math.abs(rail.width - 44) <= 1, `the narrow bar is ${rail.width} px wide`);

    // A long line in the transcript, mentions and live signals with long names.
    const line =
      'So the plan is that we walk through the launch plan for the enterprise tier in the third quarter, then the pricing model, and after that we bring in the sales team for the forecast review.';
    await srv.control.script('stt', {
      status: 200,
      body: {
        transcript: line,
        entities: [
          { label: 'plan', value: 'launch plan for the enterprise tier' },
          { label: 'team', value: 'sales team' },
        ],
      },
    });
    await srv.control.script('chat', {
      status: 200,
      headers: { 'Content-Type': 'text/event-stream' },
      pieces: [{ data: 'data: {"choices":[{"delta":{"content":"[SKIP]"}}]}\n\n' }, { data: 'data: [DONE]\n\n' }],
    });
    await srv.control.script('stt-intel', {
      status: 200,
      body: { topics: ['launch plan', 'enterprise tier pricing model'], intents: ['schedule a forecast review'], sentiment: 'cautiously optimistic' },
    });
    await s.executeSync("window.__TAVELIN__.invoke('plugin:event|emit', { event: 'speech-detected', payload: arguments[0] }); return 1;", [
      'UklGRiQAAABXQVZFZm10IBAAAAABAAEAgD4AAAB9AAACABAAZGF0YQAAAAA=',
    ]);
    await eventually(
      async () => (await s.executeSync('return document.querySelector(\'[data-testid="live-signals"]\')?.textContent ?? "";')).includes('cautiously optimistic'),
      {
        what: 'the live signals',
        timeoutMs: 30_000,
      },
    );
    // The quick settings open, by the bar's button that names them.
    await s.executeSync(
      `[...document.querySelectorAll('nav[aria-label="Copilot"] button')].find((b) => (b.getAttribute('aria-label') || b.textContent).trim() === 'Settings').click(); return 1;`,
    );
    await eventually(async () => (await s.executeSync('return document.querySelector(\'nav[aria-label="Copilot"]\').textContent;')).includes('Speech Sensitivity'), {
      what: 'the quick settings',
    });
    await sleep(300);
    rail = await s.executeSync(RAIL_FAULTS);
    assert.deepEqual(rail.faults, [], 'the wide bar, with signals and settings');
    assert.ok(Math.abs(rail.width - 180) <= 1, `the wide bar is ${rail.width} px wide beside the long line`);

    // With high-contrast text and a see-through panel, the bubbles stand on a solid plate: so
    // does the bar, and the busy window does not show through it.
    await s.switchToLabel('dashboard');
    await s.executeSync("localStorage.setItem('transparency', '60'); localStorage.setItem('high_contrast_text', '1'); return 1;");
    await s.switchToLabel('main');
    await eventually(async () => (await s.executeSync("return document.documentElement.getAttribute('data-text-plate');")) === 'on', { what: 'the text plates on' });
    await sleep(1000);
    const ids = await windowsOfPid(run.app.pid);
    let geometry = null;
    for (const id of ids) {
      const g = await windowGeometry(id);
      if (g.height === 675) geometry = g;
    }
    assert.ok(geometry, 'the overlay window');
    await s.switchToLabel('dashboard');
    const b64 = await s.executeAsync("const done = arguments[0]; window.__TAVELIN__.invoke('capture_to_base64', {}).then(done, (e) => done({ error: String(e) }));");
    assert.equal(typeof b64, 'string', JSON.stringify(b64));
    keepArtifact('look-side-bar.png', Buffer.from(b64, 'base64'));
    const img = decodePng(Buffer.from(b64, 'base64'));
    const monitorX = Math.floor(geometry.x / 1920) * 1920;
    const at = (x, y) => [Math.round(geometry.x - monitorX + x * rail.dpr), Math.round(geometry.y + y * rail.dpr)];
    // The bar's left margin, from top to bottom clear of the panel's rounded corners: nothing of
    // the bar is drawn there but its plate.
    const plate = [];
    for (let y = rail.rect.top + 20; y < rail.rect.bottom - 20; y += 1) {
      for (let x = rail.rect.left + 2; x < rail.rect.left + 6; x += 1) plate.push(luminance(img.pixel(...at(x, y))));
    }
    const low = Math.min(...plate);
    const high = Math.max(...plate);
    assert.ok(plate.length > 1000, `${plate.length} plate pixels`);
    assert.ok(contrast(low, high) <= 1.1, `the busy window shows through the side bar at a contrast of ${contrast(low, high).toFixed(2)}`);
  });
});
