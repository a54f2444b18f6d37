// What the server takes from a caller before any route runs: the host it was asked for, JSON
// bodies only where JSON is read, the control routes' secret, the request log without
// credentials, and request names and numbers that never reach SQL unchecked.
import assert from 'node:assert/strict';
import http from 'node:http';
import { describe, test } from 'node:test';
import { CONTROL_HEADER, CONTROL_SECRET, KEY, digest, quiet, setUpServer, startServer } from './helpers.mjs';

const s = setUpServer();

// A request with the Host header of our choosing (fetch always sends the URL's).
function rawRequest(url, { method = 'GET', path = '/health', host, headers = {}, body } = {}) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const req = http.request({ hostname, port, method, path, headers: { host, ...headers }, setHost: host === undefined }, (res) => {
      let text = '';
      res.on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

describe('the Host header', () => {
  test('only the loopback names and the address the server listens on, with its port, are answered', async () => {
    const port = new URL(s.url).port;
    const cases = [
      [`127.0.0.1:${port}`, 200],
      [`localhost:${port}`, 200],
      [`LOCALHOST:${port}`, 200],
      [`[::1]:${port}`, 200],
      ['attacker.example', 421],
      [`attacker.example:${port}`, 421],
      [`127.0.0.1.attacker.example:${port}`, 421],
      ['127.0.0.1:1', 421],
      ['127.0.0.1', 421],
    ];
    for (const [host, status] of cases) {
      for (const path of ['/health', '/auth/v1/settings', '/storage/v1/object/public/downloads/latest.json']) {
        const r = await rawRequest(s.url, { host, path, headers: { apikey: KEY } });
        if (status === 200) assert.notEqual(r.status, 421, `${host} ${path}`);
        else assert.equal(r.status, 421, `${host} ${path}`);
      }
    }
    const refused = await rawRequest(s.url, { host: 'attacker.example' });
    assert.match(JSON.parse(refused.text).message, /does not answer for the host "attacker\.example"/);
  });

  test('a configured public name is answered too', async () => {
    const unquiet = quiet();
    const other = await startServer({ env: { TAVELIN_SERVER_PUBLIC_HOST: 'Tavelin.Example.org:8443' } });
    try {
      assert.equal((await rawRequest(other.url, { host: 'tavelin.example.org:8443' })).status, 200);
      assert.equal((await rawRequest(other.url, { host: 'tavelin.example.org' })).status, 421);
      assert.equal((await rawRequest(other.url, { host: `127.0.0.1:${new URL(other.url).port}` })).status, 200);
    } finally {
      await other.close();
      unquiet();
    }
  });
});

describe('request bodies', () => {
  test('a cross-site simple POST (text/plain, form) sends no code, with or without the key in the query', async () => {
    const bodies = [
      ['text/plain;charset=UTF-8', JSON.stringify({ email: 'victim@x.io' })],
      ['application/x-www-form-urlencoded', 'email=victim@x.io'],
      ['multipart/form-data; boundary=x', '--x\r\nContent-Disposition: form-data; name="email"\r\n\r\nvictim@x.io\r\n--x--'],
    ];
    for (const [type, body] of bodies) {
      for (const apikey of [KEY, null]) {
        const r = await fetch(`${s.url}/auth/v1/otp?apikey=${KEY}`, {
          method: 'POST',
          headers: { 'content-type': type, origin: 'https://attacker.example', ...(apikey ? { apikey } : {}) },
          body,
        });
        assert.equal(r.status, 415, `${type}, header key ${Boolean(apikey)}`);
      }
    }
    const code = await fetch(`${s.url}/__control/otp?email=victim@x.io`, { headers: { [CONTROL_HEADER]: CONTROL_SECRET } });
    assert.equal(code.status, 404, 'no code was sent');
  });

  test('the key counts only as a header', async () => {
    const r = await fetch(`${s.url}/auth/v1/otp?apikey=${KEY}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'q@x.io' }),
    });
    assert.equal(r.status, 401);
    assert.equal((await r.json()).message, 'No API key found in request');
  });

  test('JSON endpoints take JSON types only; the transcription takes its audio as it is', async () => {
    const session = await s.session('types@x.io');
    const auth = { authorization: `Bearer ${session.access_token}` };
    const cases = [
      ['/auth/v1/otp', 'application/json; charset=utf-8', { email: 'ok@x.io' }, 200],
      ['/auth/v1/otp', 'application/vnd.api+json', { email: 'ok2@x.io' }, 200],
      ['/auth/v1/otp', 'text/plain', { email: 'no@x.io' }, 415],
      ['/auth/v1/otp', undefined, { email: 'no2@x.io' }, 415],
      ['/functions/v1/sync', 'text/plain', { since: 0 }, 415],
      ['/rest/v1/rpc/record_login', 'application/x-www-form-urlencoded', {}, 415],
    ];
    for (const [path, type, json, status] of cases) {
      const headers = { apikey: KEY, ...auth };
      if (type) headers['content-type'] = type;
      const r = await fetch(`${s.url}${path}`, { method: 'POST', headers, body: JSON.stringify(json) });
      assert.equal(r.status, status, `${path} as ${type}`);
    }
    // An empty body needs no type; audio goes to "stt" as audio.
    assert.equal((await fetch(`${s.url}/rest/v1/rpc/record_login`, { method: 'POST', headers: { apikey: KEY, ...auth } })).status, 204);
    const stt = await fetch(`${s.url}/functions/v1/stt`, {
      method: 'POST',
      headers: { apikey: KEY, ...auth, 'content-type': 'audio/wav' },
      body: Buffer.from('RIFF0000WAVE'),
    });
    assert.equal(stt.status, 503, 'reaches the function (no provider here)');
  });
});

describe('the control routes', () => {
  test("need the run's secret: without it they hand out nothing and wipe nothing", async () => {
    await s.session('keep@x.io');
    await s.req('POST', '/auth/v1/otp', { json: { email: 'keep@x.io' } });
    const calls = [
      ['POST', '/__control/users', { 'content-type': 'application/json' }, JSON.stringify({ email: 'thief@x.io' })],
      ['GET', '/__control/otp?email=keep@x.io', {}, undefined],
      ['POST', '/__control/reset', { 'content-type': 'text/plain' }, ''],
      ['GET', '/__control/requests', {}, undefined],
    ];
    for (const [method, path, headers, body] of calls) {
      for (const secret of [undefined, 'not-the-secret', `${CONTROL_SECRET}x`]) {
        const h = { ...headers, ...(secret ? { [CONTROL_HEADER]: secret } : {}) };
        const r = await fetch(`${s.url}${path}`, { method, headers: h, body });
        assert.equal(r.status, 401, `${method} ${path} with ${secret}`);
        const text = await r.text();
        assert.doesNotMatch(text, /access_token|"code"/, `${method} ${path}`);
      }
    }
    assert.ok((await s.control('GET', '/otp?email=keep@x.io')).code, 'nothing was reset');
    assert.equal((await s.control('GET', '/sync?email=thief@x.io')).changes.conversations, undefined);
  });

  test('the request log keeps no credential in clear', async () => {
    const client = s.client();
    await client.auth.signInWithOtp({ email: 'log@x.io' });
    const code = (await s.control('GET', '/otp?email=log@x.io')).code;
    const { data } = await client.auth.verifyOtp({ email: 'log@x.io', token: code, type: 'email' });
    const first = data.session;
    const refreshed = (await client.auth.refreshSession()).data.session;
    await s.req('POST', '/functions/v1/sync', {
      headers: { authorization: `Bearer ${refreshed.access_token}`, cookie: 'sid=cookie-secret-value' },
      json: { since: 0 },
    });

    const log = JSON.stringify((await s.control('GET', '/requests')).requests);
    for (const secret of [code, first.access_token, first.refresh_token, refreshed.access_token, KEY, 'cookie-secret-value']) {
      assert.ok(!log.includes(secret), `the log holds ${secret.slice(0, 12)}…`);
    }
    const { requests } = await s.control('GET', '/requests');
    const byPath = (p) => requests.filter((r) => r.path === p);
    assert.equal(JSON.parse(byPath('/auth/v1/verify')[0].body).token, digest(code));
    assert.equal(JSON.parse(byPath('/auth/v1/verify')[0].body).email, 'log@x.io', 'the rest of the body stays');
    assert.equal(JSON.parse(byPath('/auth/v1/token')[0].body).refresh_token, digest(first.refresh_token));
    const sync = byPath('/functions/v1/sync')[0];
    assert.equal(sync.headers.authorization, digest(`Bearer ${refreshed.access_token}`));
    assert.equal(sync.headers.cookie, digest('sid=cookie-secret-value'));
    assert.equal(sync.headers['content-type'], 'application/json');
  });
});

describe('names and numbers from a request', () => {
  const signedIn = async () => ({ authorization: `Bearer ${(await s.session('names@x.io')).access_token}` });

  test('answer 4xx with a reason, never 500', async () => {
    const bearer = await signedIn();
    const get = (path, headers = {}) => ['GET', path, headers, undefined];
    const post = (path, body) => ['POST', path, {}, body];
    const cases = [
      [get('/rest/v1/constructor'), 404, 'PGRST205'],
      [get('/rest/v1/__proto__'), 404, 'PGRST205'],
      [get('/rest/v1/toString'), 404, 'PGRST205'],
      [get('/rest/v1/hasOwnProperty'), 404, 'PGRST205'],
      [get('/rest/v1/companies?select=constructor'), 400, '42703'],
      [get('/rest/v1/companies?select=id,__proto__'), 400, '42703'],
      [get('/rest/v1/companies?constructor=eq.1'), 400, '42703'],
      [get('/rest/v1/companies?toString=eq.1'), 400, '42703'],
      [get('/rest/v1/companies?or=(hasOwnProperty.eq.1)'), 400, '42703'],
      [get('/rest/v1/companies?order=toString'), 400, '42703'],
      [get('/rest/v1/companies?order=__proto__.desc'), 400, '42703'],
      [get('/rest/v1/companies?select=*,constructor(*)'), 400, 'PGRST200'],
      [get('/rest/v1/app_prompts?select=*,toString(*)'), 400, 'PGRST200'],
      [get('/rest/v1/companies?select=*,interview_questions(constructor)'), 400, '42703'],
      [get('/rest/v1/companies?limit=1e21'), 400, 'PGRST100'],
      [get('/rest/v1/companies?limit=99999999999999999999'), 400, 'PGRST100'],
      [get('/rest/v1/companies?offset=1e21'), 400, 'PGRST100'],
      [get('/rest/v1/companies?limit=0x10'), 400, 'PGRST100'],
      [get('/rest/v1/companies', { range: `${'9'.repeat(400)}-` }), 400, 'PGRST100'],
      [get('/rest/v1/companies', { range: `0-${'9'.repeat(400)}` }), 400, 'PGRST100'],
      [post('/rest/v1/rpc/constructor', {}), 404, 'PGRST202'],
      [post('/rest/v1/rpc/toString', {}), 404, 'PGRST202'],
      [post('/rest/v1/rpc/hasOwnProperty', {}), 404, 'PGRST202'],
      [post('/rest/v1/rpc/__proto__', {}), 404, 'PGRST202'],
      [get('/rest/v1/rpc/valueOf'), 404, 'PGRST202'],
      [post('/rest/v1/rpc/set_my_onboarding', null), 400, 'PGRST102'],
    ];
    for (const [[method, path, headers, json], status, code] of cases) {
      const r = await s.req(method, path, { headers: { ...bearer, ...headers }, json });
      const text = await r.text();
      assert.equal(r.status, status, `${method} ${path}: ${text}`);
      assert.equal(JSON.parse(text).code, code, `${method} ${path}`);
    }
  });

  test('a JSON body that is not an object is a 400 everywhere', async () => {
    const bearer = await signedIn();
    const cases = [
      ['/auth/v1/otp', 'bad_json'],
      ['/auth/v1/verify', 'bad_json'],
      ['/auth/v1/token?grant_type=refresh_token', 'bad_json'],
      ['/functions/v1/chat', null],
      ['/functions/v1/embeddings', null],
      ['/functions/v1/tts', null],
      ['/functions/v1/stt-intel', null],
      ['/functions/v1/sync', null],
    ];
    for (const [path, errorCode] of cases) {
      for (const body of ['null', '[]', '7', '"x"']) {
        const r = await s.req('POST', path, { headers: { ...bearer, 'content-type': 'application/json' }, body });
        assert.equal(r.status, 400, `${path} with ${body}`);
        const answer = await r.json();
        if (errorCode) assert.equal(answer.error_code, errorCode, `${path} with ${body}`);
      }
    }
    const control = await fetch(`${s.url}/__control/rows`, {
      method: 'POST',
      headers: { [CONTROL_HEADER]: CONTROL_SECRET, 'content-type': 'application/json' },
      body: 'null',
    });
    assert.equal(control.status, 400);
    for (const table of ['constructor', '__proto__', 'toString']) {
      const r = await fetch(`${s.url}/__control/rows`, {
        method: 'POST',
        headers: { [CONTROL_HEADER]: CONTROL_SECRET, 'content-type': 'application/json' },
        body: JSON.stringify({ table, rows: [] }),
      });
      assert.equal(r.status, 400, table);
    }
  });
});
