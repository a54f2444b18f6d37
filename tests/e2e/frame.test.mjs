// The application frame in the real program: routes by address, the sign-in gate of the
// dashboard with the local server, Markdown in the real web view (a diagram drawn under the
// page's content policy, a script address that does nothing), and the shell plugins the pages
// use, through the pages' own wrappers (refused addresses, secure storage across a restart).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { pageModule, runInPage } from './lib/pageModule.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, startTavelin } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ORIGIN = 'tavelin://localhost';

// The built file of a source module, from the web build's manifest: its own entry, or the chunk
// named after it (a module that is loaded by name and also handed on by its folder's index.ts is
// built as a chunk of its own without an entry).
function builtModule(source) {
  const manifest = JSON.parse(readFileSync(path.join(ROOT, 'web/dist/.vite/manifest.json'), 'utf8'));
  const name = path.basename(source).replace(/\.[^.]+$/, '');
  const entry = manifest[source] ?? Object.values(manifest).find((e) => e.name === name && e.file.endsWith('.js'));
  assert.ok(entry, `${source} is not in the web build's manifest`);
  return `/${entry.file}`;
}

async function typeInto(s, el, text) {
  await s.request('POST', `/element/${el}/value`, { text });
}

describe('routes by address', () => {
  let run;
  let s;

  before(async () => {
    run = await startTavelin({ profile: 'frame-routes' });
    s = run.session;
  });
  after(async () => run?.stop());

  test('the overlay shows its page at the root, the dashboard a routed page at every address', async () => {
    await s.switchToLabel('main');
    // Signed out, the bar's page is there but shows nothing.
    await s.waitFor('[data-testid="overlay-empty"]');

    await s.switchToLabel('dashboard');
    await s.navigate(`${ORIGIN}/personas?x=1`);
    await s.waitFor('[data-testid="login-page"]');
    const url = new URL(await s.url());
    assert.equal(url.pathname, '/login');
    assert.equal(url.search, '?next=%2Fpersonas%3Fx%3D1');

    await s.navigate(`${ORIGIN}/no/such/page`);
    await s.waitFor('[data-testid="not-found"]');
    assert.equal(new URL(await s.url()).pathname, '/no/such/page');
  });

  test('a sign-in page sent elsewhere by its next value stays in the program', async () => {
    await s.switchToLabel('dashboard');
    await s.navigate(`${ORIGIN}/login?next=//example.com/`);
    const el = await s.waitFor('[data-testid="login-page"]');
    assert.equal(await s.attribute(el, 'data-next'), '/dashboard');
  });
});

describe('start-up of each window', () => {
  let run;
  let s;

  before(async () => {
    run = await startTavelin({ profile: 'frame-start' });
    s = run.session;
  });
  after(async () => run?.stop());

  // The built files the page asked for: its scripts, module preloads and style sheets.
  const requested = () =>
    s.executeSync(`return [...document.querySelectorAll('script[src], link[rel=modulepreload], link[rel=stylesheet]')]
      .map((l) => new URL(l.getAttribute('src') ?? l.getAttribute('href'), location.href).pathname);`);

  test('each window loads its own root, and the dashboard its first page beside its frame', async () => {
    const overlayRoot = builtModule('src/shell/roots/OverlayRoot.tsx');
    const dashboardRoot = builtModule('src/shell/roots/DashboardRoot.tsx');
    const frame = builtModule('src/shell/frame/DashboardLayout.tsx');
    // The dashboard opens at "/chats"; signed out it shows the sign-in page, its page came anyway.
    const firstPage = builtModule('src/shell/pages/recaps.ts');

    await s.switchToLabel('main');
    await s.waitFor('[data-testid="overlay-empty"]');
    const overlay = await requested();
    assert.ok(overlay.includes(overlayRoot), overlay.join(' '));
    for (const other of [dashboardRoot, frame, firstPage]) assert.ok(!overlay.includes(other), `the overlay loaded ${other}`);

    await s.switchToLabel('dashboard');
    await s.waitFor('[data-testid="login-page"]');
    const dashboard = await requested();
    for (const own of [dashboardRoot, frame, firstPage]) assert.ok(dashboard.includes(own), `the dashboard did not load ${own}`);
    assert.ok(!dashboard.includes(overlayRoot), 'the dashboard loaded the overlay root');
  });

  test('the font stack the page settles on shows the same font as the one it was given', async () => {
    for (const label of ['main', 'dashboard']) {
      await s.switchToLabel(label);
      const r = await s.executeSync(`
        const given = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules])
          .map((rule) => rule.style && rule.style.getPropertyValue('--font-sans')).find((v) => v && v.trim()).trim();
        const settled = getComputedStyle(document.documentElement).getPropertyValue('--font-sans').trim();
        const width = (family, font) => {
          const span = document.createElement('span');
          span.style.cssText = 'position:absolute;visibility:hidden;white-space:nowrap;font:' + font;
          span.style.fontFamily = family;
          span.textContent = 'Recaps, Personas & Files: 0123456789 The quick brown fox jumps over the lazy dog';
          document.body.appendChild(span);
          const w = span.getBoundingClientRect().width;
          span.remove();
          return w;
        };
        const fonts = ['400 14px sans-serif', '700 14px sans-serif', '600 11px sans-serif', '700 28px sans-serif'];
        return { given, settled, widths: fonts.map((f) => [width(given, f), width('var(--font-sans)', f)]) };`);
      assert.ok(r.settled.endsWith(r.given), `${label}: ${r.settled} does not end with ${r.given}`);
      for (const [given, settled] of r.widths) assert.equal(settled, given, `${label}: ${JSON.stringify(r)}`);
    }
  });
});

describe('Markdown in the real web view', () => {
  let run;
  let s;

  before(async () => {
    run = await startTavelin({ profile: 'frame-markdown' });
    s = run.session;
    await s.switchToLabel('dashboard');
  });
  after(async () => run?.stop());

  test('a diagram is drawn and a script address in an answer does nothing', async () => {
    const answer = [
      'Here is the flow:',
      '',
      '```mermaid',
      'graph TD',
      'A[Edge / CDN] --> B[App]',
      '```',
      '',
      '[do not click](javascript:window.__pwned=1) and <img src=x onerror="window.__pwned=2">',
      '',
      'Math: \\(a^2 + b^2\\)',
    ].join('\n');
    const mounted = await s.executeAsync(
      `const [modulePath, text, done] = arguments;
       import(modulePath).then((m) => {
         const host = document.createElement('div');
         host.id = 'md-probe';
         document.body.appendChild(host);
         window.__md = m.mountMarkdown(host);
         window.__md.update(text, false);
         done(true);
       }, (e) => done(String(e)));`,
      [builtModule('src/ui/markdown/standalone.tsx'), answer],
    );
    assert.equal(mounted, true);
    await s.waitFor('#md-probe [aria-label="Mermaid chart"] svg', 20_000);
    const drawn = await s.executeSync(`
      const svg = document.querySelector('#md-probe [aria-label="Mermaid chart"] svg');
      return { nodes: svg.querySelectorAll('.node').length, text: svg.textContent,
               katex: !!document.querySelector('#md-probe .katex'),
               expand: document.querySelectorAll('#md-probe [aria-label="Expand diagram"]').length };`);
    assert.equal(drawn.nodes, 2);
    assert.match(drawn.text, /Edge \/ CDN/);
    assert.equal(drawn.katex, true);
    assert.equal(drawn.expand, 1);

    const before = await s.url();
    const link = await s.waitFor('#md-probe a, #md-probe [title^="Blocked"]');
    await s.click(link);
    await sleep(300);
    assert.equal(await s.url(), before);
    assert.equal(await s.executeSync('return window.__pwned === undefined;'), true);
    assert.equal(
      await s.executeSync(`return [...document.querySelectorAll('#md-probe *')].some((e) =>
        [...e.attributes].some((a) => a.name.startsWith('on') || /^\\s*javascript:/i.test(a.value)));`),
      false,
    );
  });

  test('every element of an answer has its look: bold is bold, lists have markers, headings stand out', async () => {
    const answer = [
      '### Plan',
      '',
      'Say **the key number** first, then *why it matters* and ~~not~~ the rest.',
      '',
      '- one',
      '- two',
      '',
      '1. first',
      '2. second',
      '',
      '| Option | Cost |',
      '|---|---|',
      '| A | `low` |',
      '',
      '> A quoted line.',
    ].join('\n');
    const mounted = await s.executeAsync(
      `const [modulePath, text, done] = arguments;
       import(modulePath).then((m) => {
         const host = document.createElement('div');
         host.id = 'md-look';
         document.body.appendChild(host);
         m.mountMarkdown(host).update(text, false);
         done(true);
       }, (e) => done(String(e)));`,
      [builtModule('src/ui/markdown/standalone.tsx'), answer],
    );
    assert.equal(mounted, true);
    await s.waitFor('#md-look [data-streamdown="table"]', 20_000);
    const look = await s.executeSync(`
      const at = (sel) => { const e = document.querySelector('#md-look ' + sel); return e && getComputedStyle(e); };
      const body = at('p');
      return {
        strongTag: document.querySelector('#md-look [data-streamdown="strong"]')?.tagName,
        strong: Number(at('[data-streamdown="strong"]')?.fontWeight),
        body: Number(body?.fontWeight),
        em: at('em')?.fontStyle,
        del: at('del')?.textDecorationLine,
        heading: Number(at('[data-streamdown="heading-3"]')?.fontWeight),
        bullets: at('[data-streamdown="unordered-list"]')?.listStyleType,
        numbers: at('[data-streamdown="ordered-list"]')?.listStyleType,
        headerCell: Number(at('[data-streamdown="table-header-cell"]')?.fontWeight),
        cellBorder: at('[data-streamdown="table-cell"]')?.borderTopWidth,
        code: at('[data-streamdown="inline-code"]')?.fontFamily,
        quote: at('blockquote')?.borderLeftWidth,
      };`);
    assert.equal(look.strongTag, 'SPAN', 'the renderer marks bold on a span (its own class names have no style here)');
    assert.equal(look.body, 400);
    assert.ok(look.strong >= 600, `bold renders at weight ${look.strong}`);
    assert.equal(look.em, 'italic');
    assert.equal(look.del, 'line-through');
    assert.ok(look.heading >= 600, `a heading renders at weight ${look.heading}`);
    assert.equal(look.bullets, 'disc');
    assert.equal(look.numbers, 'decimal');
    assert.ok(look.headerCell >= 600, `a table's header renders at weight ${look.headerCell}`);
    assert.equal(look.cellBorder, '1px');
    assert.match(look.code, /mono/i);
    assert.equal(look.quote, '3px');
  });
});

describe('the frame with the local server', () => {
  let srv;
  let run;
  let s;

  before(async () => {
    ({ srv, run, s } = await startWithServer({ profile: 'frame-signin' }));
  });
  after(async () => {
    await run?.stop();
    await srv?.stop();
  });

  test('the dashboard asks for sign-in, then shows its frame', async () => {
    await s.switchToLabel('dashboard');
    await s.waitFor('[data-testid="login-page"]');
    assert.equal(new URL(await s.url()).searchParams.get('next'), '/chats');

    const email = 'frame@example.com';
    await typeInto(s, await s.waitFor('input[aria-label="Email address"]'), email);
    await s.click(await s.waitFor('form button[type="submit"]'));
    const code = await srv.control.waitForCode(email);
    await typeInto(s, await s.waitFor('input[aria-label="Digit 1 of 8"]'), code);

    // A new user goes through onboarding first; here straight to the defaults.
    await s.click(await s.waitFor('[data-testid="onboarding"] [data-action="skip-defaults"]'));
    await s.waitFor('[data-testid="dashboard-frame"]');
    assert.equal(new URL(await s.url()).pathname, '/chats');
    const heading = await s.waitFor('main h1');
    assert.equal(await s.text(heading), 'Recaps');
    const face = await s.waitFor('[data-testid="account-button"]');
    assert.equal(await s.text(face), 'FR');
    // Onboarding gave the user the default profile and persona, but no files yet: only that
    // alert shows, counted in the real database.
    await s.waitFor('[data-alert="files"]');
    assert.equal(await s.executeSync("return document.querySelectorAll('[data-alert=profile], [data-alert=personas]').length;"), 0);
  });
});

// The pages reach the plugins through web/src/bridge/plugins.ts: run that module in the real
// page, so its command and argument names are checked against the real plugins (the component
// tests only see the fake page API).
describe('shell plugins through the page wrappers', () => {
  const PLUGINS = pageModule('web/src/bridge/plugins.ts');

  test('a file address is refused by the page and by the opener, in the same words', async () => {
    const run = await startTavelin({ profile: 'frame-opener' });
    try {
      await run.session.switchToLabel('main');
      const url = 'file:///etc/passwd';
      const refusal = `Failed to open URL: ${url} is not an allowed address`;
      const page = await runInPage(run.session, PLUGINS, 'async (url) => openUrl(url)', [url]);
      assert.deepEqual([page.ok, page.message], [false, refusal]);
      assert.deepEqual(await run.session.invoke('plugin:opener|open_url', { url }), {
        ok: false,
        error: refusal,
        errorType: 'string',
      });
    } finally {
      await run.stop();
    }
  });

  test('the clipboard and analytics wrappers are taken by their plugins', async () => {
    const run = await startTavelin({ profile: 'frame-clipboard' });
    try {
      await run.session.switchToLabel('dashboard');
      const r = await runInPage(
        run.session,
        PLUGINS,
        `async () => {
          await clipboard.writeText('copied — ✓');
          const text = await clipboard.readText();
          const c = document.createElement('canvas');
          c.width = 3;
          c.height = 2;
          c.getContext('2d').fillRect(0, 0, 3, 2);
          await clipboard.writeImage(c.toDataURL('image/png').split(',')[1]);
          const png = atob(await clipboard.readImage());
          // No project key in the test build: the event is taken and nothing is sent.
          await captureAnalyticsEvent('app_started', { app_version: 'test', platform: 'Linux', tv_surface: 'desktop' });
          return { text, png: png.slice(1, 4), width: png.charCodeAt(19), height: png.charCodeAt(23) };
        }`,
      );
      assert.deepEqual(r, { ok: true, value: { text: 'copied — ✓', png: 'PNG', width: 3, height: 2 } });
    } finally {
      await run.stop();
    }
  });

  test('a keychain item saved is read back after a restart, and removed', async () => {
    const profile = 'frame-keychain';
    const key = `frame_e2e_${process.pid}`;
    let run = await startTavelin({ profile });
    try {
      await run.session.switchToLabel('main');
      assert.deepEqual(await runInPage(run.session, PLUGINS, 'async (key) => keychain.save(key, "s3cret")', [key]), {
        ok: true,
        value: null,
      });
    } finally {
      await run.stop();
    }
    run = await startTavelin({ profile });
    try {
      await run.session.switchToLabel('dashboard');
      const read = await runInPage(
        run.session,
        PLUGINS,
        'async (key) => { const kept = await keychain.get(key); await keychain.remove(key); return [kept, await keychain.get(key)]; }',
        [key],
      );
      assert.deepEqual(read, { ok: true, value: ['s3cret', null] });
    } finally {
      await run.stop();
    }
  });
});
