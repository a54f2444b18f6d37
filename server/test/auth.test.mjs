import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { KEY, decodeJwt, memoryStorage, newClient, setUpServer } from './helpers.mjs';

const s = setUpServer();

async function signIn(client, email) {
  const sent = await client.auth.signInWithOtp({ email, options: { shouldCreateUser: true } });
  assert.equal(sent.error, null);
  const { code } = await s.control('GET', `/otp?email=${encodeURIComponent(email)}`);
  const { data, error } = await client.auth.verifyOtp({ email, token: code, type: 'email' });
  assert.equal(error, null);
  return data.session;
}

describe('one-time codes', () => {
  test('a new address gets an 8-digit code, and verifying it gives a signed session', async () => {
    const client = s.client();
    const session = await signIn(client, '  New.User@Example.com ');
    const claims = decodeJwt(session.access_token);
    assert.equal(claims.email, 'new.user@example.com');
    assert.equal(claims.sub, session.user.id);
    assert.equal(claims.role, 'authenticated');
    assert.ok(claims.exp > Date.now() / 1000 + 3000, 'expires in about an hour');
    assert.equal(session.expires_at, claims.exp);
    assert.match((await s.control('GET', '/otp?email=new.user@example.com')).code, /^\d{8}$/);

    // The client now holds the session and the user record matches.
    const { data: user } = await client.auth.getUser();
    assert.equal(user.user.email, 'new.user@example.com');
    assert.ok(user.user.email_confirmed_at);
  });

  test('wrong, reused and superseded codes are refused with the service message', async () => {
    const client = s.client();
    await client.auth.signInWithOtp({ email: 'a@x.io' });
    const first = (await s.control('GET', '/otp?email=a@x.io')).code;
    await client.auth.signInWithOtp({ email: 'a@x.io' });
    const second = (await s.control('GET', '/otp?email=a@x.io')).code;
    const wrong = String((Number(second) + 1) % 1e8).padStart(8, '0');

    for (const token of [wrong, first === second ? wrong : first]) {
      const { data, error } = await client.auth.verifyOtp({ email: 'a@x.io', token, type: 'email' });
      assert.equal(data.session, null);
      assert.equal(error.message, 'Token has expired or is invalid');
      assert.equal(error.status, 403);
    }
    assert.ok((await client.auth.verifyOtp({ email: 'a@x.io', token: second, type: 'email' })).data.session);
    const again = await client.auth.verifyOtp({ email: 'a@x.io', token: second, type: 'email' });
    assert.equal(again.error.message, 'Token has expired or is invalid');
  });

  test('an expired code is refused', async () => {
    const client = s.client();
    await client.auth.signInWithOtp({ email: 'late@x.io' });
    const { code } = await s.control('GET', '/otp?email=late@x.io');
    const t = Date.now() + s.ctx.config.otpTtl * 1000 + 1;
    s.ctx.now = () => t;
    const { error } = await client.auth.verifyOtp({ email: 'late@x.io', token: code, type: 'email' });
    assert.equal(error.message, 'Token has expired or is invalid');
  });

  test('requests the service refuses', async () => {
    const client = s.client();
    const cases = [
      [{ email: 'not-an-address' }, 'Unable to validate email address: invalid format'],
      [{ email: '' }, 'To authenticate, you must provide an email address'],
      [{ email: 'nobody@x.io', options: { shouldCreateUser: false } }, 'Signups not allowed for otp'],
    ];
    for (const [creds, message] of cases) {
      const { error } = await client.auth.signInWithOtp(creds);
      assert.equal(error?.message, message, JSON.stringify(creds));
    }
  });

  test('a sign-in link token hash (type "magiclink") signs in as that user, once', async () => {
    const { token_hash } = await s.control('POST', '/magiclink', { email: 'support-target@x.io' });
    const client = s.client();
    const { data, error } = await client.auth.verifyOtp({ token_hash, type: 'magiclink' });
    assert.equal(error, null);
    assert.equal(data.session.user.email, 'support-target@x.io');
    const reuse = await s.client().auth.verifyOtp({ token_hash, type: 'magiclink' });
    assert.equal(reuse.error.message, 'Token has expired or is invalid');
  });
});

describe('sessions', () => {
  test('two concurrent refreshes of one token both get a working session', async () => {
    const { refresh_token } = await s.session('two@x.io');
    const post = () => s.req('POST', '/auth/v1/token?grant_type=refresh_token', { json: { refresh_token } }).then(async (r) => [r.status, await r.json()]);
    const [[sa, a], [sb, b]] = await Promise.all([post(), post()]);
    assert.equal(sa, 200);
    assert.equal(sb, 200);
    assert.notEqual(a.refresh_token, refresh_token);
    assert.notEqual(b.refresh_token, refresh_token);
    for (const session of [a, b]) {
      const user = await s.req('GET', '/auth/v1/user', { headers: { authorization: `Bearer ${session.access_token}` } });
      assert.equal(user.status, 200);
      const next = await s.req('POST', '/auth/v1/token?grant_type=refresh_token', { json: { refresh_token: session.refresh_token } });
      assert.equal(next.status, 200, 'each new refresh token rotates again');
    }
  });

  test('a rotated token stays usable for 10 s; a replay after that ends the session', async () => {
    let t = Date.now();
    s.ctx.now = () => t;
    const first = await s.session('replay@x.io');
    const refresh = (token) => s.req('POST', '/auth/v1/token?grant_type=refresh_token', { json: { refresh_token: token } });
    const second = await (await refresh(first.refresh_token)).json();
    t += 9_000;
    assert.equal((await refresh(first.refresh_token)).status, 200, 'inside the reuse window');
    t += 2_000;
    const replay = await refresh(first.refresh_token);
    assert.equal(replay.status, 400);
    assert.equal((await replay.json()).msg, 'Invalid Refresh Token: Already Used');
    // The replay revoked the whole session, including its newest token.
    assert.equal((await refresh(second.refresh_token)).status, 400);
    const user = await s.req('GET', '/auth/v1/user', { headers: { authorization: `Bearer ${second.access_token}` } });
    assert.equal(user.status, 403);
  });

  test('reuses of a rotated token inside the window all get its one successor: one chain, never a fork', async () => {
    const first = await s.session('fork@x.io');
    const refresh = (token) => s.req('POST', '/auth/v1/token?grant_type=refresh_token', { json: { refresh_token: token } }).then(async (r) => [r.status, await r.json()]);
    const [, rotated] = await refresh(first.refresh_token);
    const reuses = await Promise.all(Array.from({ length: 20 }, () => refresh(first.refresh_token)));
    assert.deepEqual(new Set(reuses.map(([status]) => status)), new Set([200]));
    assert.deepEqual(new Set(reuses.map(([, body]) => body.refresh_token)), new Set([rotated.refresh_token]));
    const sessionId = decodeJwt(rotated.access_token).session_id;
    const live = () => s.ctx.db.prepare('SELECT count(*) AS n FROM refresh_tokens WHERE session_id = ? AND revoked_at IS NULL').get(sessionId).n;
    assert.equal(live(), 1);

    // Once the successor has moved on too, a reuse of the first token gets the chain's live end.
    const [, third] = await refresh(rotated.refresh_token);
    const [status, late] = await refresh(first.refresh_token);
    assert.equal(status, 200);
    assert.equal(late.refresh_token, third.refresh_token);
    assert.equal(live(), 1);
    assert.equal((await refresh(third.refresh_token))[0], 200);
  });

  test('the client refreshes through its own refreshSession and keeps working', async () => {
    const client = s.client();
    const before = await signIn(client, 'c@x.io');
    const { data, error } = await client.auth.refreshSession();
    assert.equal(error, null);
    assert.notEqual(data.session.refresh_token, before.refresh_token);
    assert.notEqual(data.session.access_token, before.access_token);
    assert.equal(data.session.user.id, before.user.id);
  });

  test('sign-out ends the session on the server: its tokens no longer work', async () => {
    const client = s.client();
    const session = await signIn(client, 'out@x.io');
    const other = await s.session('out@x.io');
    assert.equal((await client.auth.signOut()).error, null);
    const bearer = (tok) => ({ headers: { authorization: `Bearer ${tok}` } });
    assert.equal((await s.req('GET', '/auth/v1/user', bearer(session.access_token))).status, 403);
    const fn = await s.req('POST', '/functions/v1/sync', { ...bearer(other.access_token), json: { since: 0, changes: {} } });
    assert.equal(fn.status, 401, 'global sign-out ends every session of the user');
    const r = await s.req('POST', '/auth/v1/token?grant_type=refresh_token', { json: { refresh_token: session.refresh_token } });
    assert.equal(r.status, 400);
    assert.equal((await client.auth.getSession()).data.session, null);
  });

  test('local sign-out ends only the calling session', async () => {
    const a = await s.session('local@x.io');
    const b = await s.session('local@x.io');
    const out = await s.req('POST', '/auth/v1/logout?scope=local', { headers: { authorization: `Bearer ${a.access_token}` } });
    assert.equal(out.status, 204);
    const status = async (tok) => (await s.req('GET', '/auth/v1/user', { headers: { authorization: `Bearer ${tok}` } })).status;
    assert.equal(await status(a.access_token), 403);
    assert.equal(await status(b.access_token), 200);
  });

  test('expired, expired-on-demand and forged access tokens are refused', async () => {
    const session = await s.session('exp@x.io');
    const user = (tok) => s.req('GET', '/auth/v1/user', { headers: { authorization: `Bearer ${tok}` } });
    assert.equal((await user(session.access_token)).status, 200);

    const [h, p] = session.access_token.split('.');
    const forged = `${h}.${Buffer.from(JSON.stringify({ ...decodeJwt(session.access_token), sub: 'someone-else' })).toString('base64url')}.${session.access_token.split('.')[2]}`;
    assert.equal((await user(forged)).status, 403);
    assert.equal((await user(`${h}.${p}.`)).status, 403);

    await s.control('POST', '/expire-tokens', { email: 'exp@x.io' });
    const r = await user(session.access_token);
    assert.equal(r.status, 403);
    assert.match((await r.json()).msg, /expired/);
    // A refresh gives a fresh token that works again.
    const fresh = await (await s.req('POST', '/auth/v1/token?grant_type=refresh_token', { json: { refresh_token: session.refresh_token } })).json();
    assert.equal((await user(fresh.access_token)).status, 200);

    const t = Date.now() + 3601_000;
    s.ctx.now = () => t;
    assert.equal((await user(fresh.access_token)).status, 403, 'past its exp');
  });

  test('failing the next refresh makes exactly one refresh fail', async () => {
    const session = await s.session('fail@x.io');
    await s.control('POST', '/fail-refresh', {});
    const refresh = () => s.req('POST', '/auth/v1/token?grant_type=refresh_token', { json: { refresh_token: session.refresh_token } });
    const failed = await refresh();
    assert.equal(failed.status, 400);
    assert.equal((await failed.json()).error_code, 'refresh_token_not_found');
    assert.equal((await refresh()).status, 200);
  });

  test('the session persisted by one client is picked up by another on the same storage', async () => {
    const storage = memoryStorage();
    const first = newClient(s.url, { storage });
    const session = await signIn(first, 'restart@x.io');
    const second = newClient(s.url, { storage });
    const { data } = await second.auth.getSession();
    assert.equal(data.session.access_token, session.access_token);
    assert.equal((await second.auth.getUser()).data.user.email, 'restart@x.io');
  });
});

describe('publishable key', () => {
  test('every service path needs the configured key', async () => {
    const paths = [
      ['POST', '/auth/v1/otp', { email: 'k@x.io' }],
      ['GET', '/rest/v1/app_prompts', undefined],
      ['POST', '/functions/v1/sync', { since: 0 }],
    ];
    for (const [method, path, json] of paths) {
      for (const [apikey, message] of [
        [null, 'No API key found in request'],
        ['wrong-key', 'Invalid API key'],
      ]) {
        const r = await s.req(method, path, { headers: { apikey }, json });
        assert.equal(r.status, 401, `${method} ${path} with ${apikey}`);
        assert.equal((await r.json()).message, message);
      }
    }
    const ok = await s.req('POST', '/auth/v1/otp', { headers: { apikey: KEY }, json: { email: 'k@x.io' } });
    assert.equal(ok.status, 200);
  });
});
