// The hosted service as the program's client sees it, as a table of requests and the answers they
// must get. Two stand-ins model that service: this server, and the in-process fake of the web
// interface's unit tests (web/src/backend/testing/fakeBackend.ts). Both run every case
// (test/hosted_cases.test.mjs here, web/src/backend/testing/fakeBackend.test.ts there), so the
// fake cannot drift from the server on what it models.
//
// A case is a list of steps, each on the state the steps before it left:
//   { signIn: EMAIL, as: NAME }          the code round trip; the session is kept as NAME
//   { let: { NAME: VALUE } }             keeps a value (the code sent to an address, say)
//   { expireTokens: EMAIL }              every access token issued to the address so far expires
//   { send: REQUEST, expect: ANSWER, as?: NAME, times?: N }
// REQUEST: { method, path, body?, auth?, apikey? }. `auth` is a kept session's name (its access
// token as the bearer), { bearer: TEXT }, or absent; `apikey: false` leaves the key out and a text
// sends that key instead of the stand-in's own. ANSWER: { status, body?, claims? }; `body` (and
// `claims`, the access token's payload) must hold the given members, deeply, and may hold more.
// Values anywhere: { $code: EMAIL } the last code sent there, { $wrongCode: EMAIL } another code
// of the same form, { $support: EMAIL } a support sign-in token for the address (what the admin
// console hands out), { $kept: "NAME.path.to.member" } a kept value, and in ANSWER only
// { $type: "string" | "number" } and { $not: VALUE }.

const ADA = 'ada@example.com';
const BOB = 'bob@example.com';
const GRACE = 'grace@example.com';
const INVALID_CODE = { error_code: 'otp_expired', msg: 'Token has expired or is invalid' };
const REFRESH_NOT_FOUND = { error_code: 'refresh_token_not_found', msg: 'Invalid Refresh Token: Refresh Token Not Found' };
const refresh = (token) => ({ method: 'POST', path: '/auth/v1/token?grant_type=refresh_token', body: { refresh_token: token } });
const verifyCode = (email, token) => ({ method: 'POST', path: '/auth/v1/verify', body: { email, token, type: 'email' } });
const sessionOf = (email) => ({
  access_token: { $type: 'string' },
  token_type: 'bearer',
  expires_in: { $type: 'number' },
  expires_at: { $type: 'number' },
  refresh_token: { $type: 'string' },
  user: { id: { $type: 'string' }, email, aud: 'authenticated', role: 'authenticated' },
});

export const HOSTED_CASES = [
  {
    name: 'a sign-in code is good once, for its own address, and its session names the user',
    steps: [
      { send: { method: 'POST', path: '/auth/v1/otp', body: { email: ADA, create_user: true } }, expect: { status: 200, body: {} } },
      { send: verifyCode(ADA, { $wrongCode: ADA }), expect: { status: 403, body: INVALID_CODE } },
      { send: verifyCode(BOB, { $code: ADA }), expect: { status: 403, body: INVALID_CODE } },
      {
        send: verifyCode(ADA, { $code: ADA }),
        as: 'ada',
        expect: {
          status: 200,
          body: sessionOf(ADA),
          claims: { sub: { $kept: 'ada.user.id' }, email: ADA, role: 'authenticated', exp: { $kept: 'ada.expires_at' }, session_id: { $type: 'string' } },
        },
      },
      { send: verifyCode(ADA, { $code: ADA }), expect: { status: 403, body: INVALID_CODE } },
    ],
  },
  {
    name: 'a new code replaces the one before, and five wrong tries end a code',
    steps: [
      { send: { method: 'POST', path: '/auth/v1/otp', body: { email: ADA, create_user: true } }, expect: { status: 200 } },
      { let: { first: { $code: ADA } } },
      { send: { method: 'POST', path: '/auth/v1/otp', body: { email: ADA, create_user: true } }, expect: { status: 200 } },
      // The replaced code is a wrong try at the new one: the first of five.
      { send: verifyCode(ADA, { $kept: 'first' }), expect: { status: 403, body: INVALID_CODE } },
      { send: verifyCode(ADA, { $wrongCode: ADA }), times: 4, expect: { status: 403, body: INVALID_CODE } },
      { send: verifyCode(ADA, { $code: ADA }), expect: { status: 403, body: INVALID_CODE } },
    ],
  },
  {
    name: 'a code for a malformed address, or a check without its type, is refused',
    steps: [
      {
        send: { method: 'POST', path: '/auth/v1/otp', body: { email: 'ada.example.com', create_user: true } },
        expect: { status: 400, body: { error_code: 'validation_failed' } },
      },
      { send: { method: 'POST', path: '/auth/v1/otp', body: { email: ADA, create_user: true } }, expect: { status: 200 } },
      {
        send: { method: 'POST', path: '/auth/v1/verify', body: { email: ADA, token: { $code: ADA } } },
        expect: { status: 400, body: { error_code: 'validation_failed' } },
      },
    ],
  },
  {
    name: 'every request carries the publishable key',
    steps: [
      {
        send: { method: 'POST', path: '/auth/v1/otp', body: { email: ADA, create_user: true }, apikey: false },
        expect: { status: 401, body: { message: 'No API key found in request' } },
      },
      {
        send: { method: 'POST', path: '/auth/v1/otp', body: { email: ADA, create_user: true }, apikey: 'not-the-key' },
        expect: { status: 401, body: { message: 'Invalid API key' } },
      },
    ],
  },
  {
    name: 'a support sign-in token signs in as its user, once',
    // Without the refusal's text: the two stand-ins word it differently for a link ("Email link is
    // invalid or has expired" in the fake), and the web tests show the fake's words.
    steps: [
      { let: { link: { $support: GRACE } } },
      {
        send: { method: 'POST', path: '/auth/v1/verify', body: { token_hash: 'no-such-link', type: 'magiclink' } },
        expect: { status: 403, body: { error_code: 'otp_expired' } },
      },
      {
        send: { method: 'POST', path: '/auth/v1/verify', body: { token_hash: { $kept: 'link' }, type: 'magiclink' } },
        as: 'grace',
        expect: { status: 200, body: sessionOf(GRACE) },
      },
      {
        send: { method: 'POST', path: '/auth/v1/verify', body: { token_hash: { $kept: 'link' }, type: 'magiclink' } },
        expect: { status: 403, body: { error_code: 'otp_expired' } },
      },
    ],
  },
  {
    name: 'a refresh token rotates; used again at once it gives the same successor',
    steps: [
      { signIn: ADA, as: 'ada' },
      {
        send: refresh({ $kept: 'ada.refresh_token' }),
        as: 'next',
        expect: {
          status: 200,
          body: {
            ...sessionOf(ADA),
            access_token: { $not: { $kept: 'ada.access_token' } },
            refresh_token: { $not: { $kept: 'ada.refresh_token' } },
            user: { ...sessionOf(ADA).user, id: { $kept: 'ada.user.id' } },
          },
          claims: { sub: { $kept: 'ada.user.id' } },
        },
      },
      // Two windows that refresh one stored session at once both carry on, down one chain.
      { send: refresh({ $kept: 'ada.refresh_token' }), expect: { status: 200, body: { refresh_token: { $kept: 'next.refresh_token' } } } },
      { send: refresh({ $kept: 'next.refresh_token' }), expect: { status: 200, body: { refresh_token: { $not: { $kept: 'next.refresh_token' } } } } },
      // The access token it replaced still works until it expires.
      { send: { method: 'GET', path: '/auth/v1/user', auth: 'ada' }, expect: { status: 200, body: { email: ADA } } },
      { send: refresh('no-such-token'), expect: { status: 400, body: REFRESH_NOT_FOUND } },
      {
        send: { method: 'POST', path: '/auth/v1/token?grant_type=password', body: { email: ADA, password: 'x' } },
        expect: { status: 400, body: { error_code: 'unsupported_grant_type' } },
      },
    ],
  },
  {
    name: 'the user record answers a live access token only',
    steps: [
      { signIn: ADA, as: 'ada' },
      {
        send: { method: 'GET', path: '/auth/v1/user', auth: 'ada' },
        expect: { status: 200, body: { id: { $kept: 'ada.user.id' }, email: ADA, aud: 'authenticated', role: 'authenticated' } },
      },
      { send: { method: 'GET', path: '/auth/v1/user' }, expect: { status: 401, body: { error_code: 'no_authorization' } } },
      { send: { method: 'GET', path: '/auth/v1/user', auth: { bearer: 'not.a.token' } }, expect: { status: 403, body: { error_code: 'bad_jwt' } } },
    ],
  },
  {
    name: 'signing out ends the session: here alone with scope "local", everywhere by default',
    steps: [
      { signIn: ADA, as: 'laptop' },
      { signIn: ADA, as: 'desktop' },
      { send: { method: 'POST', path: '/auth/v1/logout' }, expect: { status: 401, body: { error_code: 'no_authorization' } } },
      { send: { method: 'POST', path: '/auth/v1/logout?scope=local', auth: 'laptop' }, expect: { status: 204 } },
      { send: { method: 'GET', path: '/auth/v1/user', auth: 'laptop' }, expect: { status: 403, body: { error_code: 'session_not_found' } } },
      { send: { method: 'POST', path: '/functions/v1/sync', auth: 'laptop', body: {} }, expect: { status: 401 } },
      { send: refresh({ $kept: 'laptop.refresh_token' }), expect: { status: 400, body: REFRESH_NOT_FOUND } },
      { send: { method: 'GET', path: '/auth/v1/user', auth: 'desktop' }, expect: { status: 200, body: { email: ADA } } },
      { send: { method: 'POST', path: '/auth/v1/logout', auth: 'desktop' }, expect: { status: 204 } },
      { send: { method: 'GET', path: '/auth/v1/user', auth: 'desktop' }, expect: { status: 403, body: { error_code: 'session_not_found' } } },
      { send: refresh({ $kept: 'desktop.refresh_token' }), expect: { status: 400, body: REFRESH_NOT_FOUND } },
    ],
  },
  {
    name: 'an expired access token is refused, and still ends its session at sign-out',
    steps: [
      { signIn: ADA, as: 'ada' },
      { expireTokens: ADA },
      {
        send: { method: 'POST', path: '/functions/v1/chat', body: {}, auth: 'ada' },
        expect: { status: 401, body: { code: 401, message: 'Invalid JWT: token is expired' } },
      },
      { send: { method: 'GET', path: '/auth/v1/user', auth: 'ada' }, expect: { status: 403, body: { error_code: 'bad_jwt' } } },
      { send: { method: 'POST', path: '/rest/v1/rpc/record_login', body: {}, auth: 'ada' }, expect: { status: 401, body: { code: 'PGRST303' } } },
      { send: { method: 'POST', path: '/auth/v1/logout', auth: 'ada' }, expect: { status: 204 } },
      { send: refresh({ $kept: 'ada.refresh_token' }), expect: { status: 400, body: REFRESH_NOT_FOUND } },
    ],
  },
  {
    name: 'server functions and procedures want a signed-in user',
    steps: [
      { signIn: ADA, as: 'ada' },
      { send: { method: 'POST', path: '/functions/v1/chat', body: {} }, expect: { status: 401, body: { code: 401, message: 'Missing authorization header' } } },
      {
        send: { method: 'POST', path: '/functions/v1/chat', body: {}, auth: { bearer: 'not.a.token' } },
        expect: { status: 401, body: { code: 401, message: 'Invalid JWT' } },
      },
      { send: { method: 'POST', path: '/functions/v1/no-such-function', body: {}, auth: 'ada' }, expect: { status: 404, body: { code: 'NOT_FOUND' } } },
      { send: { method: 'POST', path: '/rest/v1/rpc/record_login', body: {} }, expect: { status: 401, body: { code: '42501' } } },
      { send: { method: 'POST', path: '/rest/v1/rpc/record_login', body: {}, auth: 'ada' }, expect: { status: 204 } },
    ],
  },
];

// A stand-in as the cases drive it:
//   key                   its publishable key
//   send({method, path, headers, body})  -> {status, body}  (body: the parsed JSON answer, or null)
//   code(email)           the last code sent to the address
//   supportToken(email)   a new support sign-in token for the address
//   expireTokens(email)   expires the access tokens issued to the address so far
export async function runHostedCase(hostedCase, standIn) {
  const kept = {};
  const where = (i) => `${hostedCase.name}, step ${i + 1}`;

  async function resolve(value) {
    if (Array.isArray(value)) return Promise.all(value.map(resolve));
    if (!value || typeof value !== 'object') return value;
    if ('$code' in value) return standIn.code(value.$code);
    if ('$wrongCode' in value) {
      const code = await standIn.code(value.$wrongCode);
      return String((Number(code) + 1) % 10 ** code.length).padStart(code.length, '0');
    }
    if ('$support' in value) return standIn.supportToken(value.$support);
    if ('$kept' in value) return keptValue(value.$kept);
    const out = {};
    for (const [k, v] of Object.entries(value)) out[k] = await resolve(v);
    return out;
  }

  function keptValue(path) {
    let v = kept;
    for (const part of path.split('.')) {
      if (v === null || typeof v !== 'object' || !(part in v)) throw new Error(`nothing kept as ${path}`);
      v = v[part];
    }
    return v;
  }

  // Where `actual` differs from `expected` (a pattern), or null.
  async function mismatch(actual, expected, at) {
    if (expected && typeof expected === 'object' && !Array.isArray(expected)) {
      if ('$type' in expected) return typeof actual === expected.$type ? null : `${at}: ${JSON.stringify(actual)} is not a ${expected.$type}`;
      if ('$not' in expected) {
        const other = await resolve(expected.$not);
        return actual !== other ? null : `${at}: ${JSON.stringify(actual)} should differ`;
      }
      if ('$kept' in expected || '$code' in expected) {
        const want = await resolve(expected);
        return actual === want ? null : `${at}: ${JSON.stringify(actual)}, want ${JSON.stringify(want)}`;
      }
      if (actual === null || typeof actual !== 'object') return `${at}: ${JSON.stringify(actual)}, want an object`;
      for (const [k, v] of Object.entries(expected)) {
        const m = await mismatch(actual[k], v, `${at}.${k}`);
        if (m) return m;
      }
      return null;
    }
    return actual === expected ? null : `${at}: ${JSON.stringify(actual)}, want ${JSON.stringify(expected)}`;
  }

  async function exchange(send) {
    const headers = {};
    if (send.apikey !== false) headers.apikey = typeof send.apikey === 'string' ? send.apikey : standIn.key;
    if (typeof send.auth === 'string') headers.authorization = `Bearer ${keptValue(`${send.auth}.access_token`)}`;
    else if (send.auth) headers.authorization = `Bearer ${send.auth.bearer}`;
    let body;
    if (send.body !== undefined) {
      headers['content-type'] = 'application/json';
      body = JSON.stringify(await resolve(send.body));
    }
    return standIn.send({ method: send.method, path: send.path, headers, body });
  }

  for (const [i, step] of hostedCase.steps.entries()) {
    if (step.let) {
      for (const [name, value] of Object.entries(step.let)) kept[name] = await resolve(value);
      continue;
    }
    if (step.expireTokens) {
      await standIn.expireTokens(step.expireTokens);
      continue;
    }
    if (step.signIn) {
      const sent = await exchange({ method: 'POST', path: '/auth/v1/otp', body: { email: step.signIn, create_user: true } });
      if (sent.status !== 200) throw new Error(`${where(i)}: sending a code answered ${sent.status} ${JSON.stringify(sent.body)}`);
      const verified = await exchange(verifyCode(step.signIn, { $code: step.signIn }));
      if (verified.status !== 200) throw new Error(`${where(i)}: the code answered ${verified.status} ${JSON.stringify(verified.body)}`);
      kept[step.as] = verified.body;
      continue;
    }
    for (let n = 0; n < (step.times ?? 1); n++) {
      const answer = await exchange(step.send);
      const what = `${where(i)} (${step.send.method} ${step.send.path})`;
      // Kept first, so that the checks may refer to the answer's own members.
      if (step.as) kept[step.as] = answer.body;
      if (answer.status !== step.expect.status) throw new Error(`${what}: status ${answer.status}, want ${step.expect.status}; body ${JSON.stringify(answer.body)}`);
      if (step.expect.body) {
        const m = await mismatch(answer.body, step.expect.body, 'body');
        if (m) throw new Error(`${what}: ${m}`);
      }
      if (step.expect.claims) {
        const token = answer.body?.access_token;
        const claims = typeof token === 'string' ? JSON.parse(Buffer.from(token.split('.')[1] ?? '', 'base64url').toString('utf8')) : null;
        const m = await mismatch(claims, step.expect.claims, 'claims');
        if (m) throw new Error(`${what}: ${m}`);
      }
    }
  }
}
