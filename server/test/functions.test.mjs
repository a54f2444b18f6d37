import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { digest, fakeServer, quiet, startServer } from './helpers.mjs';

let unquiet;
before(() => {
  unquiet = quiet();
});
after(() => unquiet());

// A WAV file of a few samples, with bytes that are not valid UTF-8 so that any text
// conversion on the way would show.
const WAV = Buffer.concat([Buffer.from('RIFF\x2c\x00\x00\x00WAVEfmt ', 'latin1'), Buffer.from([0xff, 0xfe, 0x00, 0x80, 0x81, 0xc3, 0x28])]);

async function bearer(s, email = 'fn@x.io') {
  const session = await s.session(email);
  return { authorization: `Bearer ${session.access_token}` };
}

describe('without an AI provider', () => {
  let s;
  before(async () => {
    s = await startServer();
  });
  after(() => s.close());

  test('AI functions answer 503 with a one-line reason, never an answer', async () => {
    const auth = await bearer(s);
    const calls = [
      ['chat', { json: { model: 'm', messages: [{ role: 'user', content: 'hi' }] } }, /^Chat is not available: no AI provider/],
      ['embeddings', { json: { input: ['a'], model: 'text-embedding-3-small' } }, /^Embeddings is not available/],
      ['tts', { json: { text: 'hello' } }, /^Speech is not available/],
      ['stt', { body: WAV, headers: { 'content-type': 'audio/wav' } }, /^Transcription is not available/],
      ['stt-intel', { json: { text: 'we should ship on friday' } }, /^Live signals is not available/],
      ['websearch', { json: { query: 'x', limit: 4, scrape: true } }, /^Web search is not available/],
    ];
    for (const [name, opts, reason] of calls) {
      const r = await s.req('POST', `/functions/v1/${name}`, { ...opts, headers: { ...auth, ...opts.headers } });
      assert.equal(r.status, 503, name);
      const text = await r.text();
      assert.match(text, reason, name);
      assert.ok(!text.includes('\n'), `${name}: one line`);
    }
  });

  test('a missing, anonymous, expired or unknown token gets 401 before the function runs', async () => {
    const session = await s.session('exp-fn@x.io');
    const cases = [
      [{}, 'Missing authorization header'],
      [{ authorization: 'Bearer tavelin-local-publishable-key' }, 'Invalid JWT'],
      [{ authorization: 'Bearer not.a.jwt' }, 'Invalid JWT'],
    ];
    for (const [headers, message] of cases) {
      const r = await s.req('POST', '/functions/v1/sync', { headers, json: { since: 0 } });
      assert.equal(r.status, 401);
      assert.deepEqual(await r.json(), { code: 401, message });
    }
    await s.control('POST', '/expire-tokens', { email: 'exp-fn@x.io' });
    const r = await s.req('POST', '/functions/v1/chat', { headers: { authorization: `Bearer ${session.access_token}` }, json: {} });
    assert.equal(r.status, 401);
    assert.equal((await r.json()).message, 'Invalid JWT: token is expired');
    assert.equal((await s.req('POST', '/functions/v1/nope', { headers: await bearer(s), json: {} })).status, 404);
  });

  test('scripted replies: once, in order, always, and written in pieces with delays', async () => {
    const auth = await bearer(s);
    await s.control('PUT', '/functions/chat', {
      replies: [
        { status: 500, body: 'boom' },
        { status: 200, headers: { 'content-type': 'text/event-stream' }, pieces: [{ data: 'data: {"a":1}\n' }, { delayMs: 800, data: 'data: [DONE]\n' }] },
      ],
    });
    const call = () => s.req('POST', '/functions/v1/chat', { headers: auth, json: { messages: [{ role: 'user', content: 'x' }] } });
    const first = await call();
    assert.equal(first.status, 500);
    assert.equal(await first.text(), 'boom');

    const second = await call();
    assert.equal(second.headers.get('content-type'), 'text/event-stream');
    const reader = second.body.getReader();
    const t0 = Date.now();
    const p1 = new TextDecoder().decode((await reader.read()).value);
    const t1 = Date.now() - t0;
    let rest = '';
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      rest += new TextDecoder().decode(value);
    }
    assert.equal(p1, 'data: {"a":1}\n');
    assert.equal(rest, 'data: [DONE]\n');
    // Wide apart, so that a busy machine cannot blur which piece came when.
    assert.ok(Date.now() - t0 >= 700 && t1 < 600, 'the first piece arrives before the delayed one');

    // The queue is used up: back to the real function.
    assert.equal((await call()).status, 503);

    await s.control('PUT', '/functions/stt', { status: 200, body: { transcript: 'scripted', speaker: 'A' } });
    for (let i = 0; i < 2; i++) {
      const r = await s.req('POST', '/functions/v1/stt', { headers: { ...auth, 'content-type': 'audio/wav' }, body: WAV });
      assert.deepEqual(await r.json(), { transcript: 'scripted', speaker: 'A' });
    }
    await s.control('DELETE', '/functions/stt');
    assert.equal((await s.req('POST', '/functions/v1/stt', { headers: { ...auth, 'content-type': 'audio/wav' }, body: WAV })).status, 503);
  });

  test('scripted replies with a match go to the request whose last user message contains it', async () => {
    const auth = await bearer(s);
    await s.control('PUT', '/functions/chat', {
      replies: [
        { match: 'section 2 of 3', status: 200, body: 'second' },
        { match: 'section 1 of 3', status: 200, body: 'first' },
        { status: 200, body: 'any' },
      ],
    });
    const call = (messages) => s.req('POST', '/functions/v1/chat', { headers: auth, json: { messages } });
    const user = (text) => [
      { role: 'system', content: 'section 2 of 3 is in the system prompt only' },
      { role: 'user', content: text },
    ];
    // Out of order: each takes its own reply; an earlier user message does not count.
    assert.equal(await (await call(user('This is section 1 of 3 of the transcript.'))).text(), 'first');
    const parts = [
      { role: 'user', content: 'section 1 of 3' },
      {
        role: 'user',
        content: [
          { type: 'text', text: 'This is section 2 of 3.' },
          { type: 'image_url', image_url: { url: 'data:,' } },
        ],
      },
    ];
    assert.equal(await (await call(parts)).text(), 'second');
    // A reply without a match serves any request; a request no waiting reply matches goes on to
    // the real function (which has no provider here).
    await s.control('PUT', '/functions/chat', {
      replies: [
        { match: 'nowhere', status: 200, body: 'never' },
        { status: 200, body: 'plain' },
      ],
    });
    assert.equal(await (await call(user('something else'))).text(), 'plain');
    assert.equal((await call(user('something else'))).status, 503);
    assert.equal(await (await call(user('it is nowhere'))).text(), 'never');
    assert.equal((await call(user('it is nowhere'))).status, 503);
  });

  test('the request log keeps headers and bodies, binary ones intact', async () => {
    await s.control('DELETE', '/requests');
    const auth = await bearer(s);
    await s.req('POST', '/functions/v1/stt', { headers: { ...auth, 'content-type': 'audio/wav' }, body: WAV });
    await s.req('POST', '/functions/v1/sync', { headers: auth, json: { since: 0, changes: {} } });
    const { requests } = await s.control('GET', '/requests?path=/functions/v1/');
    assert.deepEqual(
      requests.map((r) => r.path),
      ['/functions/v1/stt', '/functions/v1/sync'],
    );
    const [stt, sync] = requests;
    assert.equal(stt.headers.apikey, digest('tavelin-local-publishable-key'));
    assert.equal(stt.headers.authorization, digest(auth.authorization));
    assert.deepEqual(Buffer.from(stt.bodyBase64, 'base64'), WAV);
    assert.equal(stt.bodySize, WAV.length);
    assert.deepEqual(JSON.parse(sync.body), { since: 0, changes: {} });
    const later = await s.control('GET', `/requests?since=${stt.seq}`);
    assert.deepEqual(
      later.requests.map((r) => r.path),
      ['/functions/v1/sync'],
    );
  });
});

describe('forwarding to an OpenAI-compatible provider', () => {
  let s;
  let provider;
  let behaviour;
  before(async () => {
    provider = await fakeServer((req, res, body) => behaviour(req, res, body));
    s = await startServer({ env: { TAVELIN_AI_BASE_URL: `${provider.url}/v1/`, TAVELIN_AI_API_KEY: 'sk-test-123' } });
  });
  after(async () => {
    await s.close();
    await provider.close();
  });
  afterEach(() => {
    provider.seen.length = 0;
  });

  test("chat streams the provider's completion through as it is written", async () => {
    let release;
    const gate = new Promise((r) => {
      release = r;
    });
    behaviour = async (req, res) => {
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      res.write('data: {"choices":[{"delta":{"content":"Hel"}}]}\n\n');
      await gate;
      res.end('data: {"choices":[{"delta":{"content":"lo"}}]}\n\ndata: [DONE]\n\n');
    };
    const r = await s.req('POST', '/functions/v1/chat', {
      headers: await bearer(s),
      json: { model: 'openai/gpt-5-nano', messages: [{ role: 'user', content: 'hi' }], max_tokens: 50, task: 'copilot' },
    });
    assert.equal(r.status, 200);
    assert.match(r.headers.get('content-type'), /text\/event-stream/);
    const reader = r.body.getReader();
    const first = new TextDecoder().decode((await reader.read()).value);
    assert.match(first, /"Hel"/, 'the first piece arrives while the provider is still writing');
    release();
    let rest = '';
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      rest += new TextDecoder().decode(value);
    }
    assert.match(rest, /"lo"[\s\S]*\[DONE\]/);

    const [seen] = provider.seen;
    assert.equal(seen.url, '/v1/chat/completions');
    assert.equal(seen.headers.authorization, 'Bearer sk-test-123');
    assert.deepEqual(JSON.parse(seen.body), { model: 'openai/gpt-5-nano', messages: [{ role: 'user', content: 'hi' }], stream: true, max_tokens: 50 });
  });

  // Without the time-out a provider request left open would hang the run instead of failing.
  test('a caller that goes away ends the provider request', { timeout: 10_000 }, async () => {
    let closed;
    const providerClosed = new Promise((r) => {
      closed = r;
    });
    behaviour = (req, res) => {
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      res.write('data: {}\n\n');
      res.on('close', closed);
    };
    const r = await s.req('POST', '/functions/v1/chat', { headers: await bearer(s), json: { messages: [{ role: 'user', content: 'x' }] } });
    const reader = r.body.getReader();
    await reader.read();
    await reader.cancel();
    await providerClosed;
  });

  test('stt sends the WAV as a file to the transcription endpoint and answers with the transcript', async () => {
    behaviour = (req, res) => {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ text: '  hello there \n' }));
    };
    const r = await s.req('POST', '/functions/v1/stt', { headers: { ...(await bearer(s)), 'content-type': 'audio/wav' }, body: WAV });
    assert.equal(r.status, 200);
    assert.deepEqual(await r.json(), { transcript: 'hello there' });

    const [seen] = provider.seen;
    assert.equal(seen.url, '/v1/audio/transcriptions');
    const form = await new Response(seen.body, { headers: { 'content-type': seen.headers['content-type'] } }).formData();
    assert.equal(form.get('model'), 'whisper-1');
    const file = form.get('file');
    assert.equal(file.type, 'audio/wav');
    assert.deepEqual(Buffer.from(await file.arrayBuffer()), WAV);
  });

  test('embeddings and tts go to their endpoints; the answers come back as the provider gave them', async () => {
    behaviour = (req, res, body) => {
      if (req.url === '/v1/embeddings') {
        const { input } = JSON.parse(body);
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ data: input.map((_, i) => ({ index: i, embedding: [i, 0.5] })), model: 'e' }));
      } else {
        res.writeHead(200, { 'content-type': 'audio/ogg' });
        res.end(Buffer.from([0x4f, 0x67, 0x67, 0x53, 0xff]));
      }
    };
    const auth = await bearer(s);
    const emb = await s.req('POST', '/functions/v1/embeddings', { headers: auth, json: { input: ['a', 'b'], model: 'text-embedding-3-small' } });
    assert.deepEqual((await emb.json()).data, [
      { index: 0, embedding: [0, 0.5] },
      { index: 1, embedding: [1, 0.5] },
    ]);
    const tts = await s.req('POST', '/functions/v1/tts', { headers: auth, json: { text: 'hi', voice: 'nova', format: 'opus', speed: 1.15 } });
    assert.equal(tts.headers.get('content-type'), 'audio/ogg');
    assert.deepEqual(Buffer.from(await tts.arrayBuffer()), Buffer.from([0x4f, 0x67, 0x67, 0x53, 0xff]));
    assert.deepEqual(JSON.parse(provider.seen[1].body), { model: 'tts-1', input: 'hi', voice: 'nova', response_format: 'opus', speed: 1.15 });
  });

  test("provider failures map to answers that do not look like the caller's fault", async () => {
    const auth = await bearer(s);
    const chat = () => s.req('POST', '/functions/v1/chat', { headers: auth, json: { messages: [{ role: 'user', content: 'x' }] } });
    const cases = [
      // The provider refusing our key must not read as an expired session (401 signs the user out).
      [401, 502, /refused this server's API key/],
      [404, 503, /^Chat is not available: the AI provider has no \/chat\/completions service/],
      [429, 429, /answered 429: slow down/],
      [500, 502, /answered 500/],
    ];
    for (const [given, want, text] of cases) {
      behaviour = (req, res) => {
        res.writeHead(given, { 'content-type': 'application/json' });
        res.end(given === 429 ? '{"error":"slow down"}' : '{"error":"x"}');
      };
      const r = await chat();
      assert.equal(r.status, want, `provider ${given}`);
      assert.match(await r.text(), text);
    }
  });

  test('stt-intel asks the chat model for JSON and passes only what it read', async () => {
    behaviour = (req, res) => {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ choices: [{ message: { content: 'Sure: {"topics":["pricing"],"intents":["close the deal"],"sentiment":"positive"}' } }] }));
    };
    const r = await s.req('POST', '/functions/v1/stt-intel', { headers: await bearer(s), json: { text: 'Let us talk pricing.' } });
    assert.deepEqual(await r.json(), { topics: ['pricing'], intents: ['close the deal'], sentiment: 'positive' });
    behaviour = (req, res) => {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ choices: [{ message: { content: 'no json here' } }] }));
    };
    const bad = await s.req('POST', '/functions/v1/stt-intel', { headers: await bearer(s), json: { text: 'x' } });
    assert.equal(bad.status, 502);
  });
});

describe('an unreachable provider', () => {
  test('gives 502 with the reason', async () => {
    const gone = await fakeServer(() => {});
    const url = gone.url;
    await gone.close();
    const s = await startServer({ env: { TAVELIN_AI_BASE_URL: url } });
    try {
      const r = await s.req('POST', '/functions/v1/embeddings', { headers: await bearer(s), json: { input: ['a'] } });
      assert.equal(r.status, 502);
      assert.match(await r.text(), /^Embeddings failed: the AI provider could not be reached/);
    } finally {
      await s.close();
    }
  });
});
