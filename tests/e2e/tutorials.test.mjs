// Tutorials in the real program with the local server: the built-in courses with no
// publication; a publication on the server replaces them when it validates, and leaves them in
// place with the note when it does not (a later valid one arrives when the window gains focus);
// a lesson's cells and diagrams render; a built-in cell runs in each language in the bundled
// editor; a video card's hosts come from the settings and are the only ones the page's policy
// lets in; "Mark as read" survives a restart.
import assert from 'node:assert/strict';
import { eventually as poll } from './lib/eventually.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, WebDriverError, keepArtifact, startTavelin } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const EMAIL = 'reader@example.com';
const ORIGIN = 'tavelin://localhost';
const PROFILE = 'tutorials-reader';

function eventually(what, fn, timeoutMs = 15_000) {
  return poll(fn, { what, timeoutMs, intervalMs: 100, retries: (err) => err instanceof WebDriverError });
}

// Text as written (innerText would apply the styles' capitals).
const bodyText = (s) => s.executeSync('return document.body.textContent;');

function lesson(title, body) {
  return [
    '---',
    `title: ${title}`,
    `summary: Published lesson ${title}.`,
    'minutes: 20',
    'objectives:',
    '  - Read it',
    '  - Run it',
    'sources:',
    '  - https://en.wikipedia.org/wiki/Hash_table',
    '---',
    body,
  ].join('\n');
}

function rows(pages, at = new Date().toISOString()) {
  return pages.map(([path, markdown], k) => ({
    id: `page-${k}`,
    kind: path.endsWith('_track.md') ? 'track' : path.endsWith('_module.md') ? 'module' : 'lesson',
    source_path: path,
    published_markdown: markdown,
    published_hash: `${k}-${markdown.length}-${at}`,
    published_at: at,
  }));
}

const VALID = [
  ['curriculum/coding/_track.md', '---\ntitle: Published coding\nsummary: From the server.\ntagline: Fresh from the press.\n---\n'],
  ['curriculum/coding/01-basics/_module.md', '---\ntitle: Basics\nsummary: The basics.\n---\n'],
  [
    'curriculum/coding/01-basics/01-hashing.md',
    lesson(
      'Hashing, published',
      [
        'Intro prose.',
        '',
        '### Step 1: Buckets',
        '::: viz hash-buckets',
        'keys: ada, bob, cy',
        'buckets: 3',
        ':::',
        '```js run',
        'console.log("hello")',
        '```',
        '```output',
        'hello',
        '```',
        '```python run alt',
        'print("hello")',
        '```',
        '```output',
        'hello',
        '```',
        '::: pitfall',
        'Mutable keys.',
        ':::',
        '::: video https://youtu.be/abcdefghijk',
        'title: A talk on hashing',
        'channel: Conf',
        'length: 10:05',
        '0:00 Intro',
        '1:30 Buckets',
        ':::',
      ].join('\n'),
    ),
  ],
];

// A Python cell without its expected output: the whole publication is refused.
const INVALID = [...VALID.slice(0, 2), ['curriculum/coding/01-basics/01-hashing.md', lesson('Broken', '```py run\nprint(1)\n```')]];

describe('tutorials', () => {
  let srv;
  let app;
  let s;

  before(async () => {
    ({ srv, run: app, s } = await startWithServer({ profile: PROFILE, email: EMAIL }));
    await s.waitFor('[data-testid="dashboard-frame"]', 20_000);
  });
  after(async () => {
    await app?.stop();
    await srv?.stop();
  });

  test('shows the nine built-in courses when nothing is published', async () => {
    await s.navigate(`${ORIGIN}/tutorials`);
    await s.waitFor('[role="tablist"][aria-label="Interview types"]', 20_000);
    const marks = await s.executeSync("return [...document.querySelectorAll('[role=tab]')].filter((t) => /Course$/.test(t.textContent)).length;");
    assert.equal(marks, 9);
    const text = await bodyText(s);
    assert.match(text, /Interview school/);
    assert.match(text, /Behavioral interviews/);
    assert.match(text, /Start the course/);
  });

  test('an invalid publication leaves the built-in courses with the note; a valid one replaces them on focus', async () => {
    await srv.control.rows('curriculum_pages', rows(INVALID), { replace: true });
    await s.navigate(`${ORIGIN}/tutorials`);
    await eventually('the note', async () =>
      /The published curriculum does not validate, so the app is showing its built-in copy\. 1 problem\(s\): curriculum\/coding\/01-basics\/01-hashing\.md: a runnable "python" cell needs a following ```output fence/.test(
        await bodyText(s),
      ),
    );
    assert.match(await bodyText(s), /Behavioral interviews/);
    const marks = await s.executeSync("return [...document.querySelectorAll('[role=tab]')].filter((t) => /Course$/.test(t.textContent)).length;");
    assert.equal(marks, 9);

    await srv.control.rows('curriculum_pages', rows(VALID), { replace: true });
    await s.executeSync("window.dispatchEvent(new Event('focus')); return true;");
    await eventually('the published course', async () => /Published coding/.test(await bodyText(s)));
    const text = await bodyText(s);
    assert.doesNotMatch(text, /does not validate/);
    assert.doesNotMatch(text, /Behavioral interviews/);
    // Only the published track is a course now.
    const courses = await s.executeSync("return [...document.querySelectorAll('[role=tab]')].filter((t) => /Course$/.test(t.textContent)).map((t) => t.textContent);");
    assert.deepEqual(courses, ['CodingCourse']);
  });

  test("a published lesson renders its steps, cells and diagram, and its styles are the diagram's own", async () => {
    await s.navigate(`${ORIGIN}/tutorials/coding/basics/hashing`);
    await s.waitFor('[data-testid="code-cell"]', 20_000);
    const text = await bodyText(s);
    assert.match(text, /Lesson 1 of 1/);
    assert.match(text, /Output · expected/);
    assert.match(text, /Common mistake/);
    const tabs = await s.executeSync("return [...document.querySelectorAll('[data-testid=code-cell] [role=tab]')].map((t) => t.textContent);");
    assert.deepEqual(tabs, ['JavaScript', 'Python']);
    const viz = await s.executeSync(`
      const fig = document.querySelector('figure.tv-viz[data-viz="hash-buckets"]');
      const id = [...fig.classList].find((c) => /^hashbuckets-[0-9a-z]{6}$/.test(c));
      const css = [...document.querySelectorAll('style[data-tv-curriculum]')].map((x) => x.textContent).join('\\n');
      const frame = fig.querySelector('.' + id + '-r2');
      return { id, hasSheet: css.includes('@keyframes ' + id + '-r1'), animation: frame ? getComputedStyle(frame).animationName : null };
    `);
    assert.ok(viz.id, 'the figure carries its instance id');
    assert.equal(viz.hasSheet, true);
    assert.equal(viz.animation, `${viz.id}-r2`);
  });

  test("a built-in lesson's JavaScript, Python and SQL cells run in the runners, keep edits per language, and reset", async () => {
    await srv.control.rows('curriculum_pages', [], { replace: true });
    await s.navigate(`${ORIGIN}/tutorials/coding/hashing-counting-prefix-sums/counting`);
    const CELL = '[data-testid="code-cell"]';
    // The lesson's first cell (Python, with a JavaScript version) and its SQL cell, in the bundled editor.
    const FIRST = 0;
    const SQL = 1;
    await s.waitFor(`${CELL} .monaco-editor .view-lines`, 30_000);
    const cell = (at) =>
      s.executeSync(
        `const c = document.querySelectorAll(arguments[0])[arguments[1]];
         if (!c) return null;
         const badge = c.querySelector('[data-testid="run-badge"]');
         return {
           tab: c.querySelector('[role=tab][aria-selected=true]')?.textContent ?? null,
           title: c.querySelector('[data-testid="run-output"]').parentElement.querySelector('span').textContent,
           output: c.querySelector('[data-testid="run-output"]').textContent,
           badge: badge ? badge.textContent : null,
           edited: [...c.querySelectorAll('span')].some((x) => x.textContent === 'edited'),
           code: c.querySelector('.view-lines')?.textContent.replace(/\\u00a0/g, ' ') ?? null,
           label: c.querySelector('.monaco-editor textarea')?.getAttribute('aria-label') ?? null,
         };`,
        [CELL, at],
      );
    const press = (at, name) =>
      s.executeSync(
        `const c = document.querySelectorAll(arguments[0])[arguments[1]];
         const b = c && [...c.querySelectorAll('button')].find((x) => x.textContent === arguments[2]);
         if (!b) return false;
         b.click();
         return true;`,
        [CELL, at, name],
      );
    const ran = (at, what) =>
      eventually(
        what,
        async () => {
          const c = await cell(at);
          return c?.badge ? c : null;
        },
        90_000,
      );
    const editor = async (at, part) => (await s.findAll(`${CELL} ${part}`))[at];
    const typeOver = async (at, text) => {
      await s.click(await editor(at, '.view-lines'));
      await s.type(await editor(at, '.monaco-editor textarea'), `\uE009a\uE009${text}`);
    };

    // A tab's editor, up with its code.
    const showing = (at, label, start) =>
      eventually(
        `the ${label}`,
        async () => {
          const now = await cell(at);
          return now?.label === label && now.code?.startsWith(start) ? now : null;
        },
        30_000,
      );

    const PYTHON_EXPECTED = "True False False\n[('the', 3), ('and', 2)]\n[('the', 3), ('and', 2), ('bat', 1), ('cat', 1)]";
    const JS_EXPECTED = 'true false false\n[["the",3],["and",2],["bat",1],["cat",1]]';
    let c = await showing(FIRST, 'Python code', 'from collections import Counter');
    assert.equal(c.tab, 'Python');
    assert.equal(c.title, 'Output · expected');
    assert.equal(c.output, PYTHON_EXPECTED);

    // JavaScript, from the Run button.
    assert.ok(await press(FIRST, 'JavaScript'));
    c = await showing(FIRST, 'JavaScript code', 'function counts');
    assert.equal(c.title, 'Output · expected');
    assert.equal(c.output, JS_EXPECTED);
    assert.ok(await press(FIRST, 'Run'));
    c = await ran(FIRST, 'the JavaScript run');
    assert.match(c.badge, /^ok · \d+ms$/);
    assert.equal(c.title, 'Output');
    assert.equal(c.output, JS_EXPECTED);

    // Python, edited, run with Ctrl+Enter in the editor (the first run loads the runtime).
    assert.ok(await press(FIRST, 'Python'));
    c = await showing(FIRST, 'Python code', 'from collections import Counter');
    assert.equal(c.title, 'Output · expected');
    assert.equal(c.badge, null);
    await typeOver(FIRST, 'print(6 * 7)');
    await eventually('the edit', async () => (await cell(FIRST)).code?.includes('print(6 * 7)'));
    assert.equal((await cell(FIRST)).edited, true);
    await s.type(await editor(FIRST, '.monaco-editor textarea'), '\uE009\uE007');
    c = await ran(FIRST, 'the Python run');
    assert.match(c.badge, /^ok · \d+ms$/);
    assert.equal(c.output, '42');

    // JavaScript keeps its own code and its run, untouched by the Python edit.
    assert.ok(await press(FIRST, 'JavaScript'));
    c = await showing(FIRST, 'JavaScript code', 'function counts');
    assert.equal(c.edited, false);
    assert.equal(c.output, JS_EXPECTED);

    // The SQL cell runs in the SQL engine.
    c = await showing(SQL, 'SQL (SQLite) code', 'CREATE TABLE logins');
    assert.equal(c.title, 'Result · expected');
    assert.ok(await press(SQL, 'Run'));
    c = await ran(SQL, 'the SQL run');
    assert.match(c.badge, /^ok · \d+ms$/);
    assert.equal(c.title, 'Result');
    assert.equal(c.output, 'device  logins  users\n------  ------  -----\nweb     3       3\nios     3       2\n(2 rows)');

    // Back on Python: the edit and its run are still there, until Reset.
    assert.ok(await press(FIRST, 'Python'));
    c = await showing(FIRST, 'Python code', 'print(6 * 7)');
    assert.equal(c.edited, true);
    assert.equal(c.output, '42');
    assert.ok(await press(FIRST, 'Reset'));
    c = await eventually('the reset', async () => {
      const now = await cell(FIRST);
      return !now.edited && now.code?.startsWith('from collections import Counter') ? now : null;
    });
    assert.equal(c.title, 'Output · expected');
    assert.equal(c.badge, null);
    assert.equal(c.output, PYTHON_EXPECTED);
    keepArtifact('tutorials-cell-reset.png', await s.screenshot());
  });

  test("a video card takes its hosts from the program's settings, and the page's policy allows those hosts alone", async () => {
    await srv.control.rows('curriculum_pages', rows(VALID), { replace: true });
    await s.navigate(`${ORIGIN}/tutorials/coding`);
    await s.waitFor('a[href="/tutorials/coding/basics/hashing"]', 20_000);
    // The thumbnail fails to load here and goes at once: its address is caught as it comes.
    await s.executeSync(`
      window.__thumbs = [];
      new MutationObserver((changes) => {
        for (const change of changes)
          for (const node of change.addedNodes)
            if (node instanceof Element) for (const img of node.matches('img') ? [node] : node.querySelectorAll('img')) window.__thumbs.push(img.getAttribute('src'));
      }).observe(document.body, { childList: true, subtree: true });
      document.querySelector('a[href="/tutorials/coding/basics/hashing"]').click();
      return true;
    `);
    await s.waitFor('section[aria-label="A talk on hashing"]', 20_000);
    const card = await eventually('the thumbnail', async () => {
      const now = await s.executeSync(`
        const c = document.querySelector('section[aria-label="A talk on hashing"]');
        return { thumbs: window.__thumbs, text: c.textContent };
      `);
      return now.thumbs.length ? now : null;
    });
    // The hosts of config/tavelin.conf.json.
    assert.deepEqual(card.thumbs, ['https://i.ytimg.com/vi/abcdefghijk/hqdefault.jpg']);
    assert.match(card.text, /Watch/);
    assert.match(card.text, /Conf · 10:05/);
    assert.match(card.text, /Jump to the part you need/);
    const play = await s.find('button[aria-label="Play A talk on hashing"]');
    await s.click(play);
    const player = await s.executeSync(`return document.querySelector('section[aria-label="A talk on hashing"] iframe')?.getAttribute('src') ?? null;`);
    assert.equal(player, 'https://www.youtube-nocookie.com/embed/abcdefghijk?autoplay=1&rel=0&modestbranding=1&start=0');
    // Nothing loads here (no network), but only hosts outside the settings are refused by the policy.
    const refused = await s.executeAsync(`
      const done = arguments[0];
      const seen = [];
      document.addEventListener('securitypolicyviolation', (e) => seen.push(e.effectiveDirective + ' ' + new URL(e.blockedURI).host));
      const probe = document.createElement('div');
      probe.hidden = true;
      document.body.appendChild(probe);
      for (const [tag, url] of [
        ['img', 'https://i.ytimg.com/vi/abcdefghijk/mqdefault.jpg'],
        ['img', 'https://images.elsewhere.example/a.jpg'],
        ['iframe', 'https://www.youtube-nocookie.com/embed/abcdefghijk'],
        ['iframe', 'https://frames.elsewhere.example/embed/x'],
      ]) {
        const el = document.createElement(tag);
        el.src = url;
        probe.appendChild(el);
      }
      setTimeout(() => { probe.remove(); done(seen.sort()); }, 1500);
    `);
    assert.deepEqual(refused, ['frame-src frames.elsewhere.example', 'img-src images.elsewhere.example']);
  });

  test('"Mark as read" survives a restart', async () => {
    await srv.control.rows('curriculum_pages', [], { replace: true });
    await s.navigate(`${ORIGIN}/tutorials/behavioral/the-method/what-the-round-collects`);
    const mark = await eventually(
      'the mark button',
      async () => {
        const buttons = await s.findAll('button');
        for (const b of buttons) if ((await s.text(b)) === 'Mark as read') return b;
        return null;
      },
      20_000,
    );
    await s.click(mark);
    await eventually('marked', async () => /Read · mark unread/.test(await bodyText(s)));
    await app.stop();

    app = await startTavelin({ profile: PROFILE, env: srv.appEnv });
    s = app.session;
    await s.switchToLabel('dashboard');
    await s.waitFor('[data-testid="dashboard-frame"]', 20_000);
    await s.navigate(`${ORIGIN}/tutorials/behavioral`);
    await eventually('the read count', async () => /1\/10 read/.test(await bodyText(s)), 20_000);
    await s.navigate(`${ORIGIN}/tutorials/behavioral/the-method/what-the-round-collects`);
    await eventually('still read', async () => /Read · mark unread/.test(await bodyText(s)), 20_000);
  });
});
