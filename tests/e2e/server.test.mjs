// The local backend server as the program's pages reach it: from the web view's own fetch, with
// the app's origin, so CORS preflights and streamed replies go through the real WebKit.
import assert from 'node:assert/strict';
import { after, before, describe, test } from './lib/test.mjs';
import { credentialDigest } from './lib/server.mjs';
import { TAVELIN_BIN } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

describe('the local server from the page', () => {
  let srv;
  let run;
  let s;
  // Why the page's first request to the backend address the program was started with failed
  // (the Content-Security-Policy's refusal when it was that), null when it was answered.
  let blocked = null;

  before(async () => {
    ({ srv, run, s } = await startWithServer({ profile: 'server' }));
    await s.switchToLabel('main');
    blocked = await s.executeAsync(
      `const [url, done] = arguments;
       let violation = null;
       document.addEventListener('securitypolicyviolation', (e) => { violation = e.violatedDirective + ' blocks ' + e.blockedURI; });
       fetch(url + '/health').then(() => done(null), (e) => setTimeout(() => done(violation ?? 'the request failed: ' + e), 100));`,
      [srv.url],
    );
  });

  after(async () => {
    await run?.stop();
    await srv?.stop();
  });

  test('the page may connect to the backend the program was started with', () => {
    assert.equal(blocked, null, `the page may not connect to the backend: ${blocked}`);
  });

  test("a preflighted sign-in request from the page is answered, and the code is the server's", async () => {
    const reply = await s.executeAsync(
      `const [url, key, done] = arguments;
       fetch(url + '/auth/v1/otp', {
         method: 'POST',
         headers: { apikey: key, 'Content-Type': 'application/json', 'X-Client-Info': 'e2e' },
         body: JSON.stringify({ email: 'page@example.com', create_user: true }),
       }).then(async (r) => done({ status: r.status, body: await r.text(), origin: location.origin }),
               (e) => done({ error: String(e) }));`,
      [srv.url, srv.publishableKey],
    );
    assert.deepEqual(reply, { status: 200, body: '{}', origin: 'tavelin://localhost' });
    assert.match(await srv.control.waitForCode('page@example.com'), /^\d{8}$/);
    const [logged] = await srv.control.requests({ path: '/auth/v1/otp' });
    assert.equal(logged.headers.origin, 'tavelin://localhost');
    assert.equal(logged.headers.apikey, credentialDigest(srv.publishableKey));
  });

  test('a streamed function reply reaches the page piece by piece', async () => {
    const { access_token: token } = await srv.control.session('stream@example.com');
    await srv.control.script('chat', {
      status: 200,
      headers: { 'content-type': 'text/event-stream' },
      pieces: [
        { data: 'data: {"choices":[{"delta":{"content":"Hel"}}]}\n\n' },
        { delayMs: 400, data: 'data: {"choices":[{"delta":{"content":"lo"}}]}\n\ndata: [DONE]\n\n' },
      ],
    });
    const got = await s.executeAsync(
      `const [url, key, token, done] = arguments;
       (async () => {
         const t0 = performance.now();
         const r = await fetch(url + '/chat', {
           method: 'POST',
           headers: { apikey: key, Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' },
           body: JSON.stringify({ model: 'openai/gpt-5-nano', messages: [{ role: 'user', content: 'hi' }] }),
         });
         const reader = r.body.getReader();
         const dec = new TextDecoder();
         const pieces = [];
         for (;;) {
           const { done: end, value } = await reader.read();
           if (end) break;
           pieces.push([Math.round(performance.now() - t0), dec.decode(value, { stream: true })]);
         }
         return { status: r.status, pieces };
       })().then(done, (e) => done({ error: String(e) }));`,
      [srv.functionsUrl, srv.publishableKey, token],
    );
    assert.equal(got.status, 200, JSON.stringify(got));
    const text = got.pieces.map((p) => p[1]).join('');
    assert.match(text, /"Hel"[\s\S]*"lo"[\s\S]*\[DONE\]/);
    assert.ok(got.pieces.length >= 2, `pieces: ${JSON.stringify(got.pieces)}`);
    const first = got.pieces[0];
    const last = got.pieces[got.pieces.length - 1];
    assert.match(first[1], /"Hel"/);
    assert.ok(last[0] - first[0] >= 300, `the first piece came before the delayed one: ${JSON.stringify(got.pieces)}`);
    const [logged] = await srv.control.requests({ path: '/functions/v1/chat' });
    assert.equal(logged.headers.authorization, credentialDigest(`Bearer ${token}`));
  });
});
