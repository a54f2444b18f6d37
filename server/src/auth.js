// The sign-in service under /auth/v1: e-mail one-time codes, verification, sessions with signed
// access tokens and rotating refresh tokens, sign-out and the user record.
import { randomUUID } from 'node:crypto';
import { HttpError, bearerToken, parseJsonBody, sendJson } from './http.js';
import { WindowCounter } from './limits.js';
import { sha256Hex } from './store.js';
import { deriveToken, randomCode, randomToken, sameText, signJwt, verifyJwt } from './tokens.js';

export const OTP_LENGTH = 8;
const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

// Errors in the shape the client library reads: `error_code` and `msg`.
function authError(status, code, msg, headers = {}) {
  return new HttpError(status, { code: status, error_code: code, msg }, headers);
}

const INVALID_CODE = () => authError(403, 'otp_expired', 'Token has expired or is invalid');
const REFRESH_NOT_FOUND = () => authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
// The sign-in service's rate-limit answers, with the time after which a retry can succeed.
const TOO_SOON = (seconds) =>
  authError(429, 'over_email_send_rate_limit', `For security purposes, you can only request this after ${seconds} seconds.`, {
    'Retry-After': String(seconds),
  });
const EMAIL_RATE_LIMIT = (seconds) => authError(429, 'over_email_send_rate_limit', 'Email rate limit exceeded', { 'Retry-After': String(seconds) });
const REQUEST_RATE_LIMIT = (seconds) => authError(429, 'over_request_rate_limit', 'Request rate limit reached', { 'Retry-After': String(seconds) });

// Refreshes down one chain: a rotated token's successor is derived from it, so a reuse inside
// the reuse window finds the successor the first caller got instead of forking a second chain.
const SUCCESSOR = 'refresh-token-successor';
// Rotations followed from a reused token to the session's live one.
const MAX_CHAIN = 64;

// The request body as a JSON object; anything else (null, a list, a number) is the caller's 400.
function bodyObject(buf) {
  const body = parseJsonBody(buf, {});
  if (typeof body !== 'object' || body === null || Array.isArray(body)) {
    throw authError(400, 'bad_json', 'Could not parse request body as JSON: a JSON object is expected');
  }
  return body;
}

function clientOf(req) {
  return req.socket?.remoteAddress ?? 'unknown';
}

export function normalizeEmail(email) {
  return typeof email === 'string' ? email.trim().toLowerCase() : '';
}

const iso = (ms) => (ms === null || ms === undefined ? null : new Date(ms).toISOString());

export function userJson(u) {
  const identity = {
    identity_id: u.id,
    id: u.id,
    user_id: u.id,
    identity_data: { email: u.email, email_verified: u.email_confirmed_at !== null, phone_verified: false, sub: u.id },
    provider: 'email',
    last_sign_in_at: iso(u.last_sign_in_at),
    created_at: iso(u.created_at),
    updated_at: iso(u.updated_at),
    email: u.email,
  };
  return {
    id: u.id,
    aud: 'authenticated',
    role: 'authenticated',
    email: u.email,
    email_confirmed_at: iso(u.email_confirmed_at),
    phone: '',
    confirmed_at: iso(u.email_confirmed_at),
    last_sign_in_at: iso(u.last_sign_in_at),
    app_metadata: { provider: 'email', providers: ['email'] },
    user_metadata: { email: u.email, email_verified: u.email_confirmed_at !== null, phone_verified: false, sub: u.id },
    identities: [identity],
    created_at: iso(u.created_at),
    updated_at: iso(u.updated_at),
    is_anonymous: false,
  };
}

export class AuthService {
  constructor(ctx) {
    this.ctx = ctx;
    const db = ctx.db;
    this.q = {
      userByEmail: db.prepare('SELECT * FROM users WHERE email = ?'),
      userById: db.prepare('SELECT * FROM users WHERE id = ?'),
      insertUser: db.prepare('INSERT INTO users (id, email, created_at, updated_at) VALUES (?, ?, ?, ?)'),
      confirmUser: db.prepare('UPDATE users SET email_confirmed_at = coalesce(email_confirmed_at, ?), last_sign_in_at = ?, updated_at = ? WHERE id = ?'),
      dropCodes: db.prepare('UPDATE one_time_codes SET used_at = ? WHERE email = ? AND kind = ? AND used_at IS NULL'),
      insertCode: db.prepare('INSERT INTO one_time_codes (email, kind, secret_hash, created_at, expires_at) VALUES (?, ?, ?, ?, ?)'),
      liveCode: db.prepare('SELECT * FROM one_time_codes WHERE secret_hash = ? AND used_at IS NULL AND expires_at > ? ORDER BY id DESC LIMIT 1'),
      liveEmailCode: db.prepare("SELECT * FROM one_time_codes WHERE email = ? AND kind = 'email' AND used_at IS NULL AND expires_at > ? ORDER BY id DESC LIMIT 1"),
      lastEmailCode: db.prepare("SELECT created_at FROM one_time_codes WHERE email = ? AND kind = 'email' ORDER BY id DESC LIMIT 1"),
      countAttempt: db.prepare('UPDATE one_time_codes SET attempts = attempts + 1 WHERE id = ? RETURNING attempts'),
      useCode: db.prepare('UPDATE one_time_codes SET used_at = ? WHERE id = ?'),
      insertSession: db.prepare('INSERT INTO sessions (id, user_id, created_at) VALUES (?, ?, ?)'),
      session: db.prepare('SELECT * FROM sessions WHERE id = ?'),
      touchSession: db.prepare('UPDATE sessions SET refreshed_at = ? WHERE id = ?'),
      deleteSession: db.prepare('DELETE FROM sessions WHERE id = ?'),
      deleteUserSessions: db.prepare('DELETE FROM sessions WHERE user_id = ?'),
      deleteOtherSessions: db.prepare('DELETE FROM sessions WHERE user_id = ? AND id <> ?'),
      insertRefresh: db.prepare('INSERT INTO refresh_tokens (hash, session_id, parent, created_at) VALUES (?, ?, ?, ?)'),
      refresh: db.prepare('SELECT * FROM refresh_tokens WHERE hash = ?'),
      revokeRefresh: db.prepare('UPDATE refresh_tokens SET revoked_at = ? WHERE hash = ? AND revoked_at IS NULL'),
      expireSessionTokens: db.prepare('UPDATE sessions SET tokens_expired_at = ? WHERE user_id = ?'),
      expireAllTokens: db.prepare('UPDATE sessions SET tokens_expired_at = ?'),
    };
    this.codeRequests = new WindowCounter();
    this.verifications = new WindowCounter();
  }

  // Forgets the request counts of the rate limits (test mode's reset).
  resetLimits() {
    this.codeRequests.clear();
    this.verifications.clear();
  }

  get limits() {
    return this.ctx.config.limits;
  }

  now() {
    return this.ctx.now();
  }

  findOrCreateUser(email, create) {
    let user = this.q.userByEmail.get(email);
    if (!user && create) {
      const t = this.now();
      this.q.insertUser.run(randomUUID(), email, t, t);
      user = this.q.userByEmail.get(email);
    }
    return user ?? null;
  }

  // Issues a typed code for the address and returns it (the caller prints it).
  issueCode(email) {
    const code = randomCode(OTP_LENGTH);
    const t = this.now();
    // A new code replaces any earlier one still outstanding.
    this.q.dropCodes.run(t, email, 'email');
    this.q.insertCode.run(email, 'email', sha256Hex(`email:${email}:${code}`), t, t + this.ctx.config.otpTtl * 1000);
    return code;
  }

  // A sign-in link token for the address, redeemed with type "magiclink" and `token_hash`.
  issueLinkToken(email) {
    const token = randomToken(24);
    const t = this.now();
    this.q.insertCode.run(email, 'magiclink', sha256Hex(`link:${token}`), t, t + this.ctx.config.otpTtl * 1000);
    return token;
  }

  // A new session for the user, as the sign-in service answers it.
  createSession(user) {
    const t = this.now();
    const sessionId = randomUUID();
    this.q.insertSession.run(sessionId, user.id, t);
    this.q.confirmUser.run(t, t, t, user.id);
    const refresh = randomToken(32);
    this.q.insertRefresh.run(sha256Hex(refresh), sessionId, null, t);
    return this.sessionJson(this.q.userById.get(user.id), sessionId, refresh);
  }

  sessionJson(user, sessionId, refreshToken) {
    const t = this.now();
    const iat = Math.floor(t / 1000);
    const exp = iat + this.ctx.config.accessTokenTtl;
    const claims = {
      aud: 'authenticated',
      exp,
      iat,
      iss: this.ctx.issuer,
      sub: user.id,
      email: user.email,
      phone: '',
      app_metadata: { provider: 'email', providers: ['email'] },
      user_metadata: { email: user.email, email_verified: true, phone_verified: false, sub: user.id },
      role: 'authenticated',
      aal: 'aal1',
      amr: [{ method: 'otp', timestamp: iat }],
      session_id: sessionId,
      is_anonymous: false,
      // Issue time in ms, so that tokens can be expired on demand down to the millisecond.
      iat_ms: t,
    };
    return {
      access_token: signJwt(claims, this.ctx.secret),
      token_type: 'bearer',
      expires_in: this.ctx.config.accessTokenTtl,
      expires_at: exp,
      refresh_token: refreshToken,
      user: userJson(user),
    };
  }

  // Who is calling: {kind: 'anon'}, {kind: 'user', user, session, claims}, or {kind: 'error',
  // reason: 'expired' | 'invalid' | 'no_session'}. The publishable key as bearer is anonymous.
  identify(req, { allowExpired = false } = {}) {
    const token = bearerToken(req);
    if (!token || token === this.ctx.config.publishableKey) return { kind: 'anon' };
    const claims = verifyJwt(token, this.ctx.secret);
    if (!claims || typeof claims.sub !== 'string' || typeof claims.session_id !== 'string') {
      return { kind: 'error', reason: 'invalid' };
    }
    const session = this.q.session.get(claims.session_id);
    const user = session ? this.q.userById.get(claims.sub) : null;
    if (!session || !user || session.user_id !== user.id) return { kind: 'error', reason: 'no_session', claims };
    if (!allowExpired) {
      const expired =
        typeof claims.exp !== 'number' || claims.exp * 1000 <= this.now() || (session.tokens_expired_at !== null && (claims.iat_ms ?? 0) <= session.tokens_expired_at);
      if (expired) return { kind: 'error', reason: 'expired', claims };
    }
    return { kind: 'user', user, session, claims };
  }

  expireTokens(email) {
    const t = this.now();
    if (email) {
      const user = this.q.userByEmail.get(normalizeEmail(email));
      if (!user) return 0;
      return this.q.expireSessionTokens.run(t, user.id).changes;
    }
    return this.q.expireAllTokens.run(t).changes;
  }

  async handle(req, res, pathname, url, body) {
    const route = `${req.method} ${pathname}`;
    switch (route) {
      case 'POST /otp':
        return this.otp(req, res, bodyObject(body));
      case 'POST /verify':
        return this.verify(req, res, bodyObject(body));
      case 'POST /token':
        return this.token(res, url, bodyObject(body));
      case 'POST /logout':
        return this.logout(req, res, url);
      case 'GET /user':
        return this.getUser(req, res);
      case 'GET /settings':
        return sendJson(res, 200, {
          external: { email: true, phone: false },
          disable_signup: false,
          mailer_autoconfirm: false,
          phone_autoconfirm: false,
          sms_provider: '',
        });
      case 'GET /health':
        return sendJson(res, 200, { name: 'tavelin-auth', description: 'local sign-in service' });
      default:
        throw authError(404, 'not_found', `${req.method} /auth/v1${pathname} is not served here`);
    }
  }

  otp(req, res, body) {
    if (body.phone !== undefined && body.email === undefined) {
      throw authError(400, 'phone_provider_disabled', 'Unsupported phone provider');
    }
    const email = normalizeEmail(body.email);
    if (!email) throw authError(400, 'validation_failed', 'To authenticate, you must provide an email address');
    if (!EMAIL_RE.test(email) || email.length > 254) {
      throw authError(400, 'validation_failed', 'Unable to validate email address: invalid format');
    }
    const t = this.now();
    // The pending code stays valid while a new one is refused: a second request cannot void it.
    const last = this.q.lastEmailCode.get(email);
    const interval = this.limits.codeIntervalSeconds * 1000;
    if (last && t - last.created_at < interval) throw TOO_SOON(Math.ceil((last.created_at + interval - t) / 1000));
    const wait = this.codeRequests.take(clientOf(req), this.limits.codesPerClient, t);
    if (wait) throw EMAIL_RATE_LIMIT(wait);
    const user = this.findOrCreateUser(email, body.create_user !== false);
    if (!user) throw authError(422, 'otp_disabled', 'Signups not allowed for otp');
    const code = this.issueCode(email);
    this.ctx.onCodeSent(email, code);
    sendJson(res, 200, {});
  }

  verify(req, res, body) {
    const type = body.type;
    if (!['email', 'magiclink', 'signup'].includes(type)) {
      throw authError(400, 'validation_failed', `Verify requires a verification type of email, magiclink or signup, not "${type}"`);
    }
    const t = this.now();
    let row;
    if (typeof body.token_hash === 'string' && body.token_hash.trim()) {
      const wait = this.verifications.take(`client:${clientOf(req)}`, this.limits.verifiesPerClient, t);
      if (wait) throw REQUEST_RATE_LIMIT(wait);
      row = this.q.liveCode.get(sha256Hex(`link:${body.token_hash.trim()}`), t);
    } else {
      const email = normalizeEmail(body.email);
      const token = typeof body.token === 'string' ? body.token.trim() : '';
      if (!email || !token) throw authError(400, 'validation_failed', 'Verify requires either a token or a token hash');
      const wait =
        this.verifications.take(`client:${clientOf(req)}`, this.limits.verifiesPerClient, t) ||
        this.verifications.take(`email:${email}`, this.limits.verifiesPerAddress, t);
      if (wait) throw REQUEST_RATE_LIMIT(wait);
      row = this.q.liveEmailCode.get(email, t);
      if (row && !sameText(row.secret_hash, sha256Hex(`email:${email}:${token}`))) {
        // A wrong try counts against the address's pending code, which dies at the limit.
        const { attempts } = this.q.countAttempt.get(row.id);
        if (attempts >= this.limits.codeAttempts) this.q.useCode.run(t, row.id);
        row = null;
      }
    }
    if (!row) throw INVALID_CODE();
    const user = this.q.userByEmail.get(row.email);
    if (!user) throw INVALID_CODE();
    // Every code is single use; a verified e-mail code also ends the other outstanding ones.
    const done = this.ctx.db.transaction(() => {
      this.q.useCode.run(t, row.id);
      if (row.kind === 'email') this.q.dropCodes.run(t, row.email, 'email');
      return this.createSession(user);
    });
    sendJson(res, 200, done());
  }

  token(res, url, body) {
    const grant = url.searchParams.get('grant_type');
    if (grant !== 'refresh_token') {
      throw authError(400, 'unsupported_grant_type', `grant_type "${grant}" is not supported here`);
    }
    const failure = this.ctx.takeRefreshFailure?.();
    if (failure) throw new HttpError(failure.status, failure.body);
    const token = typeof body.refresh_token === 'string' ? body.refresh_token : '';
    if (!token) throw REFRESH_NOT_FOUND();
    const result = this.ctx.db.transaction(() => this.rotate(token))();
    if (result instanceof HttpError) throw result;
    sendJson(res, 200, result);
  }

  successor(token) {
    return deriveToken(this.ctx.secret, SUCCESSOR, token);
  }

  // Rotation: a live token is revoked and replaced by its successor. A token revoked less than
  // the reuse window ago (two windows refreshing one stored session at once) gets the session's
  // live token down its chain, the one the first refresh handed out; one revoked longer ago is a
  // replay, and the whole session ends.
  rotate(token) {
    const t = this.now();
    const hash = sha256Hex(token);
    const row = this.q.refresh.get(hash);
    if (!row) return REFRESH_NOT_FOUND();
    const session = this.q.session.get(row.session_id);
    if (!session) return REFRESH_NOT_FOUND();
    const user = this.q.userById.get(session.user_id);
    if (!user) return REFRESH_NOT_FOUND();
    if (row.revoked_at !== null) {
      if (t - row.revoked_at > this.ctx.config.refreshReuseWindowMs) {
        this.q.deleteSession.run(session.id);
        return authError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
      }
      let current = token;
      for (let i = 0; i < MAX_CHAIN; i++) {
        const next = this.successor(current);
        const child = this.q.refresh.get(sha256Hex(next));
        if (!child || child.session_id !== session.id) return REFRESH_NOT_FOUND();
        if (child.revoked_at === null) {
          this.q.touchSession.run(t, session.id);
          return this.sessionJson(user, session.id, next);
        }
        current = next;
      }
      return REFRESH_NOT_FOUND();
    }
    this.q.revokeRefresh.run(t, hash);
    const next = this.successor(token);
    this.q.insertRefresh.run(sha256Hex(next), session.id, hash, t);
    this.q.touchSession.run(t, session.id);
    return this.sessionJson(user, session.id, next);
  }

  logout(req, res, url) {
    const scope = url.searchParams.get('scope') ?? 'global';
    if (!['global', 'local', 'others'].includes(scope)) {
      throw authError(400, 'validation_failed', 'Parameter scope must be one of global, local, others');
    }
    // Signing out ends the session even when its access token has just expired.
    const who = this.identify(req, { allowExpired: true });
    if (who.kind === 'anon') throw authError(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
    if (who.kind === 'error') {
      if (who.reason === 'no_session') throw authError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
      throw authError(403, 'bad_jwt', 'invalid JWT: unable to parse or verify signature');
    }
    if (scope === 'global') this.q.deleteUserSessions.run(who.user.id);
    else if (scope === 'local') this.q.deleteSession.run(who.session.id);
    else this.q.deleteOtherSessions.run(who.user.id, who.session.id);
    sendJson(res, 204, null);
  }

  getUser(req, res) {
    const who = this.identify(req);
    if (who.kind === 'anon') throw authError(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
    if (who.kind === 'error') {
      if (who.reason === 'no_session') throw authError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
      if (who.reason === 'expired') throw authError(403, 'bad_jwt', 'invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired');
      throw authError(403, 'bad_jwt', 'invalid JWT: unable to parse or verify signature');
    }
    sendJson(res, 200, userJson(who.user));
  }
}
