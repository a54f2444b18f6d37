// The pages' HTTP in the real program: the `http` plugin through the page-side fetch wrapper
// (web/src/bridge/http.ts) against a loopback server started here, the backend settings the
// program was started with, and the content policy that follows them.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from './lib/test.mjs';
import { pageModule, runInPage } from './lib/pageModule.mjs';
import { TAVELIN_BIN, freePort, startTavelin } from './lib/webdriver.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const HTTP = pageModule('web/src/bridge/http.ts');

// Records every request (headers as they arrived, in order and case) and answers by path.
function startServer() {
  const seen = [];
  const events = [];
  let release = null;
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      const entry = { method: req.method, url: req.url, rawHeaders: req.rawHeaders, body };
      seen.push(entry);
      const path = req.url.split('?')[0];
      if (path === '/json') {
        // Readable by the page's own fetch too (the app's origin is not the server's).
        res.writeHead(200, { 'Content-Type': 'application/json', 'X-Reply': 'yes', 'Access-Control-Allow-Origin': '*' });
        res.end(JSON.stringify({ hello: 'wörld', n: 42 }));
      } else if (path === '/bytes') {
        // n bytes that run through every value, and across them in no simple order.
        const n = Number(new URL(req.url, 'http://x').searchParams.get('n'));
        const out = Buffer.alloc(n);
        for (let i = 0; i < n; i++) out[i] = i < 256 ? i : (i * 2654435761) >>> 24;
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        res.end(out);
      } else if (path === '/echo') {
        res.writeHead(201, 'Made It', { 'Content-Type': 'application/octet-stream' });
        res.end(body);
      } else if (path === '/stream') {
        res.writeHead(200, { 'Content-Type': 'text/event-stream' });
        res.write('data: first\n\n');
        // The rest only once the page has shown it holds the first piece.
        const timer = setTimeout(() => {
          events.push('release timed out');
          res.end('data: late\n\n');
        }, 5000);
        release = () => {
          clearTimeout(timer);
          res.write('data: second\n\n');
          res.end('data: third\n\n');
        };
      } else if (path === '/release') {
        events.push('released');
        release?.();
        res.end('ok');
      } else if (path === '/hold') {
        res.on('close', () => events.push('hold closed'));
        // never answers
      } else {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('nothing here');
      }
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, seen, events, port: server.address().port }));
  });
}

// Header names of a recorded request, in order.
const names = (entry) => entry.rawHeaders.filter((_, i) => i % 2 === 0);

async function waitFor(pred, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  while (!pred()) {
    if (Date.now() > deadline) return false;
    await new Promise((r) => setTimeout(r, 20));
  }
  return true;
}

describe('the http plugin from a page', () => {
  let run;
  let s;
  let backend;
  let other;
  let base;

  before(async () => {
    backend = await startServer();
    other = await startServer();
    base = `http://127.0.0.1:${backend.port}`;
    run = await startTavelin({
      profile: 'http',
      env: {
        TAVELIN_BACKEND_URL: base,
        TAVELIN_FUNCTIONS_URL: `${base}/functions/v1`,
        TAVELIN_BACKEND_KEY: 'pk_test_e2e',
      },
    });
    s = run.session;
    await s.switchToLabel('main');
  });

  after(async () => {
    await run?.stop();
    backend?.server.close();
    other?.server.close();
  });

  test('the pages read the backend settings the program was started with', async () => {
    assert.deepEqual(await s.invoke('get_backend_settings'), {
      ok: true,
      value: { url: base, functionsUrl: `${base}/functions/v1`, publishableKey: 'pk_test_e2e' },
    });
  });

  test('a GET carries exactly the page headers and gives status, headers and JSON', async () => {
    const r = await runInPage(
      s,
      HTTP,
      `async (url) => {
      const res = await httpFetch(url, { headers: { apikey: 'pk_test_e2e', Authorization: 'Bearer tok' } });
      return { status: res.status, ok: res.ok, statusText: res.statusText, url: res.url,
               type: res.headers.get('content-type'), reply: res.headers.get('x-reply'), json: await res.json() };
    }`,
      [`${base}/json?select=*`],
    );
    assert.equal(r.ok, true, r.message);
    assert.deepEqual(r.value, {
      status: 200,
      ok: true,
      statusText: 'OK',
      url: `${base}/json?select=*`,
      type: 'application/json',
      reply: 'yes',
      json: { hello: 'wörld', n: 42 },
    });
    const req = backend.seen.at(-1);
    assert.equal(req.url, '/json?select=*');
    // What the page asked for and what HTTP needs: no User-Agent, Accept, Origin or cookies.
    assert.deepEqual(names(req), ['Host', 'apikey', 'authorization']);
    assert.equal(req.rawHeaders[3], 'pk_test_e2e');
    assert.equal(req.rawHeaders[5], 'Bearer tok');
  });

  test('a binary body goes up and comes back byte for byte', async () => {
    const r = await runInPage(
      s,
      HTTP,
      `async (url) => {
      const sent = new Uint8Array(300000).map((_, i) => (i * 7 + (i >> 9)) & 255);
      const res = await httpFetch(url, { method: 'POST', body: sent, headers: { 'Content-Type': 'audio/wav' } });
      const back = new Uint8Array(await res.arrayBuffer());
      let same = back.length === sent.length;
      for (let i = 0; same && i < sent.length; i++) same = back[i] === sent[i];
      return { status: res.status, statusText: res.statusText, same, length: back.length };
    }`,
      [`${base}/echo`],
    );
    assert.equal(r.ok, true, r.message);
    assert.deepEqual(r.value, { status: 201, statusText: 'Made It', same: true, length: 300000 });
    const req = backend.seen.at(-1);
    assert.equal(req.body.length, 300000);
    assert.equal(req.body[1], 7);
    assert.deepEqual(names(req), ['Host', 'content-type', 'Content-Length']);
  });

  test('bodies come back byte for byte whatever their size', async () => {
    const r = await runInPage(
      s,
      HTTP,
      `async (base) => {
      const out = {};
      for (const n of [0, 1, 256, 70000, 3 * 1024 * 1024 + 7]) {
        const got = new Uint8Array(await (await httpFetch(base + '/bytes?n=' + n)).arrayBuffer());
        let wrong = 0;
        for (let i = 0; i < got.length; i++) if (got[i] !== (i < 256 ? i : (i * 2654435761) >>> 24)) wrong++;
        out[n] = { length: got.length, wrong };
      }
      return out;
    }`,
      [base],
    );
    assert.equal(r.ok, true, r.message);
    const want = {};
    for (const n of [0, 1, 256, 70000, 3 * 1024 * 1024 + 7]) want[n] = { length: n, wrong: 0 };
    assert.deepEqual(r.value, want);
  });

  test("the reply address gives nothing without the window's key, in any window", async () => {
    // What a page script or another window could ask for: the address without the key only the
    // page's bridge knows, or with a guessed one. (Which token, once and for which window, the
    // native tests hold.)
    const guesses = [
      '/.bridge/reply/0123456789abcdef0123456789abcdef/0123456789abcdef0123456789abcdef',
      '/.bridge/reply/0123456789abcdef0123456789abcdef',
      '/.bridge/reply/',
    ];
    const fetchAll = () =>
      s.executeSync(`return Promise.all(arguments[0].map((p) => fetch('tavelin://localhost' + p).then((res) => res.status, (e) => String(e))));`, [guesses]);
    assert.deepEqual(await fetchAll(), [403, 403, 403]);
    await s.switchToLabel('dashboard');
    try {
      assert.deepEqual(await fetchAll(), [403, 403, 403]);
    } finally {
      await s.switchToLabel('main');
    }
    // The page's own large bodies still come.
    const r = await runInPage(s, HTTP, `async (base) => (await (await httpFetch(base + '/bytes?n=500000')).arrayBuffer()).byteLength`, [base]);
    assert.deepEqual(r, { ok: true, value: 500000 });
  });

  test('a streamed answer reaches the page piece by piece', async () => {
    backend.events.length = 0;
    const r = await runInPage(
      s,
      HTTP,
      `async (base) => {
      const res = await httpFetch(base + '/stream');
      const reader = res.body.getReader();
      const decoder = new TextDecoder();
      const first = decoder.decode((await reader.read()).value);
      // The server sends the rest only after this request: a body read whole would never get here.
      await (await httpFetch(base + '/release')).text();
      let rest = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        rest += decoder.decode(value, { stream: true });
      }
      return { first, rest };
    }`,
      [base],
    );
    assert.equal(r.ok, true, r.message);
    assert.deepEqual(r.value, { first: 'data: first\n\n', rest: 'data: second\n\ndata: third\n\n' });
    assert.deepEqual(backend.events, ['released']);
  });

  test('aborting ends the request at once, also on the native side', async () => {
    backend.events.length = 0;
    const r = await runInPage(
      s,
      HTTP,
      `async (url) => {
      const ctl = new AbortController();
      const t0 = Date.now();
      setTimeout(() => ctl.abort(), 200);
      try {
        await httpFetch(url, { signal: ctl.signal });
        return { settled: 'resolved' };
      } catch (e) {
        return { settled: 'rejected', name: e.name, waited: Date.now() - t0 };
      }
    }`,
      [`${base}/hold`],
    );
    assert.equal(r.ok, true, r.message);
    assert.equal(r.value.settled, 'rejected');
    assert.equal(r.value.name, 'AbortError');
    assert.ok(await waitFor(() => backend.events.includes('hold closed')), 'the held request was not ended');
  });

  test('failures reject as fetch does, with the client text', async () => {
    const closed = await freePort();
    const r = await runInPage(
      s,
      HTTP,
      `async (url) => {
      try { await httpFetch(url); return 'resolved'; } catch (e) { return { type: e.constructor.name, message: e.message }; }
    }`,
      [`http://127.0.0.1:${closed}/x`],
    );
    assert.equal(r.ok, true, r.message);
    assert.deepEqual(r.value, { type: 'TypeError', message: `error sending request for url (http://127.0.0.1:${closed}/x)` });

    const notFound = await runInPage(
      s,
      HTTP,
      `async (url) => {
      const res = await httpFetch(url);
      return { status: res.status, statusText: res.statusText, text: await res.text() };
    }`,
      [`${base}/missing`],
    );
    assert.deepEqual(notFound.value, { status: 404, statusText: 'Not Found', text: 'nothing here' });

    const scope = await s.invoke('plugin:http|fetch', { url: 'file:///etc/passwd' });
    assert.deepEqual(scope, { ok: false, error: 'url not allowed on the configured scope: file:///etc/passwd', errorType: 'string' });
  });

  test("the page's own fetch reaches the backend's origin and no other", async () => {
    const r = await runInPage(
      s,
      '',
      `async (backendUrl, otherUrl) => {
      const own = await fetch(backendUrl).then((res) => res.status, (e) => 'refused: ' + e.name);
      const elsewhere = await fetch(otherUrl).then((res) => res.status, (e) => 'refused: ' + e.name);
      return { own, elsewhere };
    }`,
      [`${base}/json`, `http://127.0.0.1:${other.port}/json`],
    );
    assert.equal(r.ok, true, r.message);
    assert.deepEqual(r.value, { own: 200, elsewhere: 'refused: TypeError' });
    // Refused by the content policy before anything was sent (the server would have let it read).
    assert.equal(other.seen.length, 0);
  });
});
