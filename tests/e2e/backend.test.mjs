// The page's hosted-backend client in the real program, against the local server in test mode:
// signing in through the screen with the code the server issued, a streamed chat answer (the web
// view's own fetch) and a server function through the `http` plugin, both carrying the key and the
// session's token, a refused token refreshed and the call repeated, a session that ends for good,
// and a session (with its support marker) that outlives a restart of the program.
import assert from 'node:assert/strict';
import { after, before, describe, test } from './lib/test.mjs';
import { credentialDigest } from './lib/server.mjs';
import { TAVELIN_BIN, WebDriverError, startTavelin } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const EMAIL = 'ada@example.com';
const SUPPORTED = 'grace@example.com';
const PROFILE = 'backend';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Runs `body` (an async function's text taking the probe as `b`) in the current window.
async function inPage(s, body, args = []) {
  const r = await s.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (async () => {
       for (let i = 0; i < 100 && !window.__TAVELIN_BACKEND__; i++) await new Promise((r) => setTimeout(r, 50));
       const b = window.__TAVELIN_BACKEND__;
       if (!b) throw new Error('the backend client is not reachable from scripts');
       return (${body})(b, ...args);
     })().then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e && e.message || e) }));`,
    args,
    20_000,
  );
  return r;
}

const storedSession = (s) => s.executeSync("const v = localStorage.getItem('tavelin-auth'); return v ? JSON.parse(v) : null;");

async function sendKeys(s, el, text) {
  await s.request('POST', `/element/${el}/value`, { text });
}

async function waitUntil(what, check, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

const pathOf = (s) => s.executeSync('return location.pathname + location.search;');

async function findByText(s, tag, text, timeoutMs = 10_000) {
  return waitUntil(
    `<${tag}> "${text}"`,
    async () => {
      try {
        const v = await s.request('POST', '/element', {
          using: 'xpath',
          value: `//${tag}[normalize-space(.)=${JSON.stringify(text)}]`,
        });
        return Object.values(v)[0];
      } catch (err) {
        if (err instanceof WebDriverError && err.error === 'no such element') return null;
        throw err;
      }
    },
    timeoutMs,
  );
}

function sse(...texts) {
  return texts.map((t) => `data: ${JSON.stringify({ choices: [{ delta: { content: t } }] })}\n\n`);
}

describe('the hosted-backend client in the program', () => {
  let srv;
  let run;
  let s;

  before(async () => {
    ({ srv, run, s } = await startWithServer({ profile: PROFILE }));
    await s.switchToLabel('dashboard', 15_000);
  });

  after(async () => {
    await run?.stop();
    await srv?.stop();
  });

  test('a signed-out dashboard asks to sign in, and the code the server sent signs the user in', async () => {
    const field = await s.waitFor('input[type=email]', 15_000);
    assert.match(await pathOf(s), /^\/login\?next=/);
    await sendKeys(s, field, `${EMAIL}\uE007`);
    const code = await srv.control.waitForCode(EMAIL);
    assert.match(code, /^\d{8}$/);
    await findByText(s, 'p', `We sent a sign-in code to ${EMAIL}.`);

    const cells = await waitUntil('the code cells', async () => {
      const all = await s.findAll('input[aria-label^="Digit"]');
      return all.length === 8 ? all : null;
    });
    for (let i = 0; i < 8; i++) await sendKeys(s, cells[i], code[i]);

    const session = await waitUntil('a stored session', () => storedSession(s));
    assert.equal(session.user.email, EMAIL);
    await waitUntil('leaving the sign-in page', async () => !(await pathOf(s)).startsWith('/login'));
    assert.deepEqual(await inPage(s, '(b) => b.signedInAs()'), { ok: true, value: EMAIL });
    const logins = await srv.control.requests({ path: '/rest/v1/rpc/record_login' });
    assert.equal(logins.length, 1);
  });

  test("a streamed chat and an http-plugin call both carry the key and the session's token", async () => {
    await srv.control.clearRequests();
    await srv.control.script('chat', {
      headers: { 'Content-Type': 'text/event-stream' },
      pieces: [{ data: ': keep-alive\n\n' }, ...sse('Hel', 'lo').map((data, i) => ({ data, delayMs: i * 30 })), { data: 'data: [DONE]\n\n' }],
    });
    await srv.control.script('embeddings', { body: { data: [{ index: 0, embedding: [0.5, 0.25] }] } });

    const chat = await inPage(s, "(b) => b.chat([{ role: 'user', content: 'hi' }]).then((p) => p.map((x) => x.text))");
    assert.deepEqual(chat, { ok: true, value: ['Hel', 'lo'] });
    const call = await inPage(s, "(b) => b.call('embeddings', JSON.stringify({ input: ['x'] }))");
    assert.equal(call.ok, true, call.error);
    assert.equal(call.value.status, 200);

    const token = (await storedSession(s)).access_token;
    const [streamed] = await srv.control.requests({ path: '/functions/v1/chat' });
    const [plain] = await srv.control.requests({ path: '/functions/v1/embeddings' });
    for (const req of [streamed, plain]) {
      assert.equal(req.method, 'POST');
      assert.equal(req.headers.apikey, credentialDigest(srv.publishableKey));
      assert.equal(req.headers.authorization, credentialDigest(`Bearer ${token}`));
      assert.equal(req.headers['content-type'], 'application/json');
    }
    assert.equal(JSON.parse(streamed.body).model, 'openai/gpt-5-nano');
    // The web view's own fetch names the page's origin; the plugin's requests carry only what
    // the page asked for.
    assert.equal(streamed.headers.origin, 'tavelin://localhost');
    assert.equal(plain.headers.origin, undefined);
    assert.equal(plain.headers['user-agent'], undefined);
  });

  test('a refused token is refreshed once and the call repeated with the new one', async () => {
    await srv.control.script('embeddings', { body: { data: [] } });
    const before = (await storedSession(s)).access_token;
    await srv.control.expireTokens(EMAIL);
    await srv.control.clearRequests();

    const call = await inPage(s, "(b) => b.call('embeddings', '{}')");
    assert.deepEqual(call, { ok: true, value: { status: 200, text: '{"data":[]}' } });

    const log = await srv.control.requests();
    const calls = log.filter((r) => r.path === '/functions/v1/embeddings');
    const refreshes = log.filter((r) => r.path === '/auth/v1/token');
    assert.equal(calls.length, 2);
    assert.equal(refreshes.length, 1);
    assert.ok(calls[0].seq < refreshes[0].seq && refreshes[0].seq < calls[1].seq);
    const after = (await storedSession(s)).access_token;
    assert.notEqual(after, before);
    assert.equal(calls[0].headers.authorization, credentialDigest(`Bearer ${before}`));
    assert.equal(calls[1].headers.authorization, credentialDigest(`Bearer ${after}`));
  });

  test('calls refused together share one refresh and all go through', async () => {
    await srv.control.script('embeddings', { body: { data: [] } });
    await srv.control.expireTokens(EMAIL);
    await srv.control.clearRequests();

    const calls = await inPage(s, "(b) => Promise.all([1, 2, 3, 4].map(() => b.call('embeddings', '{}'))).then((rs) => rs.map((r) => r.status))");
    assert.deepEqual(calls, { ok: true, value: [200, 200, 200, 200] });
    const log = await srv.control.requests();
    assert.equal(log.filter((r) => r.path === '/auth/v1/token').length, 1);
    assert.equal(log.filter((r) => r.path === '/auth/v1/logout').length, 0);
    assert.ok(await storedSession(s));
  });

  test('the session survives a restart of the program', async () => {
    const token = (await storedSession(s)).access_token;
    await run.stop();
    run = await startTavelin({ profile: PROFILE, env: srv.appEnv });
    s = run.session;
    await s.switchToLabel('dashboard', 15_000);
    assert.equal((await storedSession(s))?.access_token, token);
    assert.deepEqual(await inPage(s, '(b) => b.signedInAs()'), { ok: true, value: EMAIL });
    assert.ok(!(await pathOf(s)).startsWith('/login'), `at ${await pathOf(s)}`);
  });

  test('a token refused after its refresh too signs the user out', async () => {
    await srv.control.expireTokens(EMAIL);
    await srv.control.failRefresh();
    const call = await inPage(s, "(b) => b.call('embeddings', '{}')");
    assert.deepEqual(call, { ok: false, error: 'Your session expired. Please sign in again.' });
    assert.equal(await storedSession(s), null);
    await waitUntil('the sign-in page', async () => (await pathOf(s)).startsWith('/login'));
  });

  test('a support sign-in shows its banner, and both outlive a restart until the user exits', async () => {
    const hash = await srv.control.magiclink(SUPPORTED);
    // The frame shows the banner once onboarding is behind the user.
    await s.executeSync("localStorage.setItem('onboarding_complete_v1', '1');");
    await s.click(await findByText(s, 'button', 'Admin sign-in code'));
    const field = await s.waitFor('input[placeholder="Paste the code from the admin console"]');
    await sendKeys(s, field, `${hash}\uE007`);
    const banner = `Admin support session — you're signed in as ${SUPPORTED}. Anything you do affects their account.`;
    await findByText(s, 'span', banner, 15_000);

    await run.stop();
    run = await startTavelin({ profile: PROFILE, env: srv.appEnv });
    s = run.session;
    await s.switchToLabel('dashboard', 15_000);
    await findByText(s, 'span', banner, 15_000);

    await s.click(await findByText(s, 'button', 'Exit impersonation'));
    await waitUntil('the sign-in page', async () => (await pathOf(s)).startsWith('/login'));
    assert.equal(await s.executeSync("return localStorage.getItem('tv_impersonating_email');"), null);
    assert.equal(await storedSession(s), null);
  });
});
