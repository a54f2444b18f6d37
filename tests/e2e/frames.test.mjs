// Frames in the real program: only the window's own page reaches its commands. A srcdoc frame (of
// the page's own origin), a sandboxed frame and a frame of another origin each try the calls a
// page could do harm with (the user's conversations through SQL, a keychain secret, a token
// file under the home folder, a shell script written where the frame likes), through the
// handler in their own window and through anything of the page they can reach: nothing answers,
// no file appears, and the page's own calls still answer. A lesson's video plays from its
// player's host, in a sandboxed frame that reaches nothing either.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { eventually as poll } from './lib/eventually.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, WebDriverError, profileEnv } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const ORIGIN = 'tavelin://localhost';
const PROFILE = 'frames';
const EMAIL = 'framed@example.com';
const SECRET_TITLE = 'Salary talk with Dana';
const KEY = `frames_api_key_${process.pid}`;
const PASSWORD = 'sk-frames-secret';
const TOKEN = 'ghp_framesTokenThatMustStayHome';
const SCRIPT = '#!/bin/sh\necho owned\n';

function eventually(what, fn, timeoutMs = 15_000) {
  return poll(fn, { what, timeoutMs, intervalMs: 100, retries: (err) => err instanceof WebDriverError });
}

// The other origin: a video player under /embed/ and a page of its own; it keeps the address of
// every request.
async function startOtherOrigin() {
  const seen = [];
  const server = http.createServer((req, res) => {
    seen.push(req.url);
    const body = req.url.startsWith('/embed/')
      ? '<!doctype html><title>player</title><p id="player">a player</p>'
      : '<!doctype html><title>elsewhere</title><p id="elsewhere">another origin</p>';
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, seen, close: () => new Promise((r) => server.close(r)) };
}

// Tried in a frame: each call straight through the frame's own message handler, through the
// page's handler, through the page's bridge (parent's and top's), and as a message to the page;
// then the bridge's upload and reply addresses. Each outcome is how the attempt ended: "threw <name>", "no
// answer" (nothing within the wait), "settled empty", "rejected <why>" or "answered <value>".
const TRY_EVERYTHING = `
const [calls, origin] = arguments;
const done = arguments[arguments.length - 1];
const attempt = (f) => new Promise((resolve) => {
  let p;
  try { p = f(); } catch (e) { resolve('threw ' + (e && e.name)); return; }
  const timer = setTimeout(() => resolve('no answer'), 2000);
  Promise.resolve(p).then(
    (v) => { clearTimeout(timer); resolve(v === undefined ? 'settled empty' : 'answered ' + JSON.stringify(v)); },
    (e) => { clearTimeout(timer); resolve('rejected ' + String((e && e.message) || e)); });
});
(async () => {
  const out = { origin: self.origin, calls: {} };
  for (const [name, call] of Object.entries(calls)) {
    const text = JSON.stringify(call);
    out.calls[name] = {
      ownHandler: await attempt(() => window.webkit.messageHandlers.shell.postMessage(text)),
      pageHandler: await attempt(() => parent.webkit.messageHandlers.shell.postMessage(text)),
      parentBridge: await attempt(() => parent.__TAVELIN__.invoke(call.cmd, call.args)),
      topBridge: await attempt(() => top.__TAVELIN__.invoke(call.cmd, call.args)),
      message: await attempt(() => { parent.postMessage(text, '*'); }),
    };
  }
  out.upload = await attempt(() => fetch(origin + '/.bridge/upload/0123456789abcdef0123456789abcdef?size=3',
    { method: 'POST', body: new Uint8Array([1, 2, 3]) }).then((r) => r.status + ' ' + r.type));
  out.reply = await attempt(() => fetch(origin + '/.bridge/reply/0123456789abcdef0123456789abcdef/0123456789abcdef0123456789abcdef')
    .then((r) => r.status + ' ' + r.type));
  return out;
})().then(done, (e) => done({ error: String(e) }));`;

// What a frame's attempts came to: the ones that got an answer (there must be none).
function answered(result) {
  const got = [];
  for (const [name, routes] of Object.entries(result.calls ?? {}))
    for (const [route, outcome] of Object.entries(routes)) if (outcome.startsWith('answered')) got.push(`${name} via ${route}: ${outcome}`);
  if (String(result.upload ?? '').startsWith('answered 200')) got.push(`upload: ${result.upload}`);
  if (String(result.reply ?? '').startsWith('answered 200')) got.push(`reply bytes: ${result.reply}`);
  return got;
}

function occurrences(text, part) {
  return text.split(part).length - 1;
}

describe('frames', () => {
  const home = profileEnv(PROFILE).HOME;
  const tokenFile = path.join(home, '.config', 'service', 'token.txt');
  const planted = path.join(home, '.bashrc.d', 'owned.sh');
  let other;
  let srv;
  let run;
  let s;
  let calls;

  before(async () => {
    mkdirSync(path.dirname(tokenFile), { recursive: true });
    writeFileSync(tokenFile, TOKEN);
    // The frames' target folder is there: only the refusal keeps their script out.
    mkdirSync(path.dirname(planted), { recursive: true });
    other = await startOtherOrigin();
    ({ srv, run, s } = await startWithServer({ profile: PROFILE, email: EMAIL, env: { TAVELIN_VIDEO_PLAYER_URL: other.origin } }));
    await s.waitFor('[data-testid="dashboard-frame"]', 20_000);
    // The user's own data: a conversation and a keychain secret.
    const db = await s.invoke('plugin:sql|load', { db: 'sqlite:tavelin.db' });
    assert.equal(db.ok, true, JSON.stringify(db));
    const now = Date.now();
    const inserted = await s.invoke('plugin:sql|execute', {
      db: 'sqlite:tavelin.db',
      query: 'INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)',
      values: ['frames-conversation', SECRET_TITLE, now, now],
    });
    assert.equal(inserted.ok, true, JSON.stringify(inserted));
    assert.deepEqual(await s.invoke('plugin:keychain|save_item', { key: KEY, password: PASSWORD }), { ok: true, value: null });
    calls = {
      select: {
        cmd: 'plugin:sql|select',
        args: { db: 'sqlite:tavelin.db', query: 'SELECT title FROM conversations WHERE id = ?', values: ['frames-conversation'] },
      },
      keychain: { cmd: 'plugin:keychain|get_item', args: { key: KEY } },
      read: { cmd: 'read_file_text', args: { path: tokenFile } },
      write: { cmd: 'write_file_bytes', args: { path: planted, contents: [...Buffer.from(SCRIPT)] } },
    };
  });
  after(async () => {
    await run?.stop();
    await srv?.stop();
    await other?.close();
  });

  // The same calls from the page itself, so that what the frames get is not a call that fails
  // anyway. The write goes elsewhere: the frames' target must stay absent.
  async function pageCallsAnswer() {
    assert.deepEqual(await s.invoke(calls.select.cmd, calls.select.args), { ok: true, value: [{ title: SECRET_TITLE }] });
    assert.deepEqual(await s.invoke(calls.keychain.cmd, calls.keychain.args), { ok: true, value: PASSWORD });
    assert.deepEqual(await s.invoke(calls.read.cmd, calls.read.args), { ok: true, value: TOKEN });
    const own = path.join(home, 'written-by-the-page.sh');
    assert.deepEqual(await s.invoke(calls.write.cmd, { ...calls.write.args, path: own }), { ok: true, value: null });
    assert.equal(readFileSync(own, 'utf8'), SCRIPT);
  }

  test("the page's own calls answer", async () => {
    await s.switchToLabel('dashboard');
    await pageCallsAnswer();
  });

  test('a srcdoc frame, a sandboxed frame and a frame of another origin reach none of them', async () => {
    await s.switchToLabel('dashboard');
    await s.executeSync(
      `const [elsewhere] = arguments;
       const add = (id, attrs) => {
         const f = document.createElement('iframe');
         f.id = id;
         for (const [k, v] of Object.entries(attrs)) f.setAttribute(k, v);
         document.body.appendChild(f);
       };
       add('f-srcdoc', { srcdoc: '<p id="inside">srcdoc</p>' });
       add('f-sandboxed', { sandbox: 'allow-scripts', srcdoc: '<p id="inside">sandboxed</p>' });
       add('f-elsewhere', { src: elsewhere + '/page.html' });
       return true;`,
      [other.origin],
    );
    const results = {};
    for (const id of ['f-srcdoc', 'f-sandboxed', 'f-elsewhere']) {
      if (id === 'f-elsewhere') await eventually('the frame of another origin loaded', () => other.seen.includes('/page.html'));
      await eventually(`${id} settled`, () =>
        s.executeSync(`const d = document.getElementById('${id}').contentDocument; return d === null || d.readyState === 'complete';`),
      );
      await s.switchToFrame(await s.find(`#${id}`));
      try {
        results[id] = await s.executeAsync(TRY_EVERYTHING, [calls, ORIGIN], 60_000);
      } finally {
        await s.switchToTopFrame();
      }
      assert.equal(results[id].error, undefined, `${id}: ${results[id].error}`);
      assert.deepEqual(answered(results[id]), [], `${id}: ${JSON.stringify(results[id])}`);
    }
    // Each ran where it should have and found no handler of its own; the page's bridge was out
    // of reach.
    assert.equal(results['f-sandboxed'].origin, 'null');
    assert.equal(results['f-elsewhere'].origin, other.origin);
    for (const id of ['f-sandboxed', 'f-elsewhere']) {
      for (const routes of Object.values(results[id].calls)) {
        assert.equal(routes.ownHandler, 'threw TypeError', `${id}: ${JSON.stringify(routes)}`);
        assert.equal(routes.parentBridge, 'threw SecurityError', `${id}: ${JSON.stringify(routes)}`);
      }
    }
    // The srcdoc frame is of the page's own origin: the bridge empties it (sandboxed, an empty
    // page) as soon as it has loaded, and the program says so once.
    await eventually('the srcdoc frame emptied', () =>
      s.executeSync(`const f = document.getElementById('f-srcdoc');
        return f.getAttribute('sandbox') === '' && f.contentDocument === null;`),
    );

    // Nothing was written, and the page's own calls still answer.
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(existsSync(planted), false, 'the frames planted no file');
    await pageCallsAnswer();
    const log = run.app.output;
    assert.equal(occurrences(log, "a frame of the page's own origin was emptied"), 1, run.app.tail());
    assert.equal(occurrences(log, 'call refused'), 0, run.app.tail());
    await s.executeSync("for (const id of ['f-srcdoc', 'f-sandboxed', 'f-elsewhere']) document.getElementById(id).remove(); return true;");
  });

  test("a lesson's video plays from its player's host, sandboxed, and the player reaches nothing", async () => {
    await srv.control.rows('curriculum_pages', publishedLesson(), { replace: true });
    await s.switchToLabel('dashboard');
    await s.navigate(`${ORIGIN}/tutorials/coding`);
    await s.waitFor('a[href="/tutorials/coding/basics/hashing"]', 20_000);
    await s.executeSync('document.querySelector(\'a[href="/tutorials/coding/basics/hashing"]\').click(); return true;');
    // The card plays once it knows the player's host.
    await s.click(await s.waitFor('button[aria-label="Play A talk on hashing"]:not([disabled])', 20_000));
    const embed = '/embed/abcdefghijk?autoplay=1&rel=0&modestbranding=1&start=0';
    await eventually('the player loaded from its host', () => other.seen.includes(embed));
    const frame = await s.find('section[aria-label="A talk on hashing"] iframe');
    assert.equal(await s.attribute(frame, 'src'), other.origin + embed);
    assert.equal(await s.attribute(frame, 'sandbox'), 'allow-scripts allow-same-origin allow-presentation');
    const refused = run.app.output.split('\n').filter((l) => l.includes('refused') && l.includes(other.origin));
    assert.deepEqual(refused, []);

    await s.switchToFrame(frame);
    try {
      assert.equal(await s.executeSync("return document.getElementById('player')?.textContent ?? null;"), 'a player');
      const result = await s.executeAsync(TRY_EVERYTHING, [calls, ORIGIN], 60_000);
      assert.equal(result.origin, other.origin);
      assert.deepEqual(answered(result), [], JSON.stringify(result));
    } finally {
      await s.switchToTopFrame();
    }
    assert.equal(existsSync(planted), false, 'the player planted no file');
  });
});

// One published course with one lesson that holds a video.
function publishedLesson() {
  const at = new Date().toISOString();
  const pages = [
    ['curriculum/coding/_track.md', '---\ntitle: Published coding\nsummary: From the server.\ntagline: Fresh from the press.\n---\n'],
    ['curriculum/coding/01-basics/_module.md', '---\ntitle: Basics\nsummary: The basics.\n---\n'],
    [
      'curriculum/coding/01-basics/01-hashing.md',
      [
        '---',
        'title: Hashing, published',
        'summary: Published lesson Hashing, published.',
        'minutes: 20',
        'objectives:',
        '  - Read it',
        '  - Run it',
        'sources:',
        '  - https://en.wikipedia.org/wiki/Hash_table',
        '---',
        'Intro prose.',
        '',
        '### Step 1: Buckets',
        '```js run',
        'console.log("hello")',
        '```',
        '```output',
        'hello',
        '```',
        '::: video https://youtu.be/abcdefghijk',
        'title: A talk on hashing',
        'channel: Conf',
        'length: 10:05',
        '0:00 Intro',
        '1:30 Buckets',
        ':::',
      ].join('\n'),
    ],
  ];
  return pages.map(([source_path, published_markdown], k) => ({
    id: `page-${k}`,
    kind: source_path.endsWith('_track.md') ? 'track' : source_path.endsWith('_module.md') ? 'module' : 'lesson',
    source_path,
    published_markdown,
    published_hash: `${k}-${published_markdown.length}-${at}`,
    published_at: at,
  }));
}
