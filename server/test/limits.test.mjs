// The sign-in service's limits against code guessing and code flooding, with the limits a
// normal start has (test mode relaxes the request windows and the per-address interval).
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { DEFAULT_LIMITS } from '../src/config.js';
import { setUpServer } from './helpers.mjs';

const s = setUpServer();
let t;
beforeEach(() => {
  s.ctx.config.limits = DEFAULT_LIMITS;
  t = Date.now();
  s.ctx.now = () => t;
});

const json = async (r) => [r.status, await r.json()];
const sendCode = (email) => s.req('POST', '/auth/v1/otp', { json: { email, create_user: true } }).then(json);
const verify = (email, token) => s.req('POST', '/auth/v1/verify', { json: { email, token, type: 'email' } }).then(json);
const codeOf = async (email) => (await s.control('GET', `/otp?email=${encodeURIComponent(email)}`)).code;
const wrongFor = (code) => String((Number(code) + 1) % 1e8).padStart(8, '0');

describe('a sign-in code', () => {
  test('dies after five wrong tries: the right code after them fails', async () => {
    // [wrong tries before the right code, whether it still signs in]
    const cases = [
      [0, true],
      [4, true],
      [5, false],
      [7, false],
    ];
    for (const [wrong, works] of cases) {
      const email = `guess${wrong}@x.io`;
      assert.equal((await sendCode(email))[0], 200);
      const code = await codeOf(email);
      for (let i = 0; i < wrong; i++) {
        const [status, body] = await verify(email, wrongFor(code));
        assert.equal(status, 403);
        assert.equal(body.msg, 'Token has expired or is invalid');
      }
      const [status, body] = await verify(email, code);
      assert.equal(status, works ? 200 : 403, `${wrong} wrong tries`);
      assert.equal(Boolean(body.access_token), works, `${wrong} wrong tries`);
    }
  });

  test('lives ten minutes', async () => {
    for (const [ageMs, works] of [
      [9 * 60_000 + 59_000, true],
      [10 * 60_000 + 1, false],
    ]) {
      const email = `age${ageMs}@x.io`;
      const sentAt = t;
      await sendCode(email);
      const code = await codeOf(email);
      t = sentAt + ageMs;
      assert.equal((await verify(email, code))[0], works ? 200 : 403, `${ageMs} ms old`);
    }
  });

  test('a new code for the address is refused for a short while, and the pending one stays good', async () => {
    const email = 'again@x.io';
    await sendCode(email);
    const first = await codeOf(email);
    t += 5_000;
    const [status, body] = await sendCode(email);
    assert.equal(status, 429);
    assert.deepEqual(body, {
      code: 429,
      error_code: 'over_email_send_rate_limit',
      msg: `For security purposes, you can only request this after ${DEFAULT_LIMITS.codeIntervalSeconds - 5} seconds.`,
    });
    assert.equal(await codeOf(email), first, 'no new code went out');

    t += (DEFAULT_LIMITS.codeIntervalSeconds - 5) * 1000;
    assert.equal((await sendCode(email))[0], 200);
    const second = await codeOf(email);
    assert.equal((await verify(email, first))[0], first === second ? 200 : 403, 'a newer code replaces the older one');
    if (first !== second) assert.equal((await verify(email, second))[0], 200);
  });
});

describe('request windows', () => {
  test('code requests per client, and verifications per address and per client, answer 429 past their limit', async () => {
    const cases = [
      {
        what: 'codes per client',
        limit: DEFAULT_LIMITS.codesPerClient,
        call: (i) => sendCode(`flood${i}@x.io`),
        answer: { code: 429, error_code: 'over_email_send_rate_limit', msg: 'Email rate limit exceeded' },
      },
      {
        what: 'verifications per address',
        limit: DEFAULT_LIMITS.verifiesPerAddress,
        call: () => verify('target@x.io', '00000000'),
        answer: { code: 429, error_code: 'over_request_rate_limit', msg: 'Request rate limit reached' },
      },
      {
        what: 'verifications per client',
        limit: DEFAULT_LIMITS.verifiesPerClient,
        call: (i) => verify(`spread${i}@x.io`, '00000000'),
        answer: { code: 429, error_code: 'over_request_rate_limit', msg: 'Request rate limit reached' },
      },
    ];
    for (const { what, limit, call, answer } of cases) {
      await s.control('POST', '/reset');
      const start = t;
      for (let i = 0; i < limit.max; i++) assert.notEqual((await call(i))[0], 429, `${what}: request ${i + 1}`);
      const over = await call(limit.max);
      assert.equal(over[0], 429, what);
      assert.deepEqual(over[1], answer, what);
      t = start + limit.windowSeconds * 1000;
      assert.notEqual((await call(limit.max + 1))[0], 429, `${what}: a new window`);
    }
  });

  test("a normal sign-in through the client library is unaffected, and the library reads the limit's answer", async () => {
    const client = s.client();
    assert.equal((await client.auth.signInWithOtp({ email: 'ada@x.io' })).error, null);
    const code = await codeOf('ada@x.io');
    assert.equal((await client.auth.verifyOtp({ email: 'ada@x.io', token: wrongFor(code), type: 'email' })).error.status, 403);
    const { data, error } = await client.auth.verifyOtp({ email: 'ada@x.io', token: code, type: 'email' });
    assert.equal(error, null);
    assert.equal(data.session.user.email, 'ada@x.io');

    const again = await client.auth.signInWithOtp({ email: 'ada@x.io' });
    assert.equal(again.error.status, 429);
    assert.match(again.error.message, /^For security purposes, you can only request this after \d+ seconds\.$/);
  });
});
