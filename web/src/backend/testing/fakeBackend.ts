// A scripted hosted backend for unit tests: enough of the authentication service (one-time codes,
// verification, rotating refresh tokens, sign-out), one remote procedure and the server functions
// to drive the real client end to end inside the test process. Requests are recorded with the
// transport they came through. It answers as the local server does: both run the table of
// server/test/hosted_cases.mjs (fakeBackend.test.ts here), so a change to what it answers goes
// into that table and the server too.
import { GoTrueClient } from '@supabase/supabase-js';
import type { BackendConfig } from '../config';
import type { FetchLike } from '../transport';

export interface RecordedRequest {
  via: 'plugin' | 'page';
  method: string;
  path: string;
  search: string;
  headers: Record<string, string>;
  body: string | Uint8Array | null;
}

export type FunctionHandler = (request: RecordedRequest, userId: string, signal: AbortSignal | undefined) => Response | Promise<Response>;

// A function that never answers until its request is aborted, like a stalled server.
export function hang(_request: RecordedRequest, _userId: string, signal: AbortSignal | undefined): Promise<Response> {
  return new Promise((_resolve, reject) => {
    signal?.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError')));
  });
}

interface FakeUser {
  id: string;
  email: string;
}

// An access token, and whether the fake has expired it.
interface AccessToken {
  sessionId: string;
  expired: boolean;
}

// A refresh token, and the one that replaced it when it was rotated.
interface RefreshToken {
  sessionId: string;
  rotatedAt: number | null;
  successor: string | null;
}

type Caller = { kind: 'none' } | { kind: 'user'; user: FakeUser; sessionId: string } | { kind: 'error'; reason: 'invalid' | 'no_session' | 'expired' };

// As the local server holds them: wrong tries before a code dies, and how long a rotated refresh
// token still leads to its successor (two windows refreshing one stored session at once).
const CODE_ATTEMPTS = 5;
const REFRESH_REUSE_MS = 10_000;
const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function base64url(text: string): string {
  return Buffer.from(text).toString('base64url');
}

function reply(status: number, body?: unknown, headers: Record<string, string> = {}): Response {
  if (body === undefined) return new Response(null, { status, headers });
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json', ...headers } });
}

function authError(status: number, code: string, msg: string): Response {
  return reply(status, { code: status, error_code: code, msg });
}

const INVALID_CODE = () => authError(403, 'otp_expired', 'Token has expired or is invalid');
const REFRESH_NOT_FOUND = () => authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');

// The answers of the service to a caller that is not a signed-in user, per kind of endpoint.
function authCallerError(caller: Exclude<Caller, { kind: 'user' }>): Response {
  if (caller.kind === 'none') return authError(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
  if (caller.reason === 'no_session') return authError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
  if (caller.reason === 'expired') return authError(403, 'bad_jwt', 'invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired');
  return authError(403, 'bad_jwt', 'invalid JWT: unable to parse or verify signature');
}

function functionCallerError(caller: Exclude<Caller, { kind: 'user' }>, hasHeader: boolean): Response {
  if (!hasHeader) return reply(401, { code: 401, message: 'Missing authorization header' });
  return reply(401, { code: 401, message: caller.kind === 'error' && caller.reason === 'expired' ? 'Invalid JWT: token is expired' : 'Invalid JWT' });
}

function procedureCallerError(caller: Exclude<Caller, { kind: 'user' }>, name: string): Response {
  const pg = (code: string, message: string) => reply(401, { code, details: null, hint: null, message });
  if (caller.kind === 'none') return pg('42501', `permission denied for function ${name}: sign in first`);
  if (caller.reason === 'expired') return pg('PGRST303', 'JWT expired');
  return pg('PGRST301', caller.reason === 'no_session' ? 'JWT session has ended' : 'JWT could not be decoded');
}

export class FakeBackend {
  readonly config: BackendConfig = {
    url: 'http://backend.test',
    functionsUrl: 'http://backend.test/functions/v1/',
    publishableKey: 'test-publishable-key',
  };
  readonly requests: RecordedRequest[] = [];
  readonly functions = new Map<string, FunctionHandler>();
  // Codes sent per address, and the support codes the admin console would hand out.
  readonly codes = new Map<string, string>();
  readonly supportCodes = new Map<string, string>();
  // A refresh that waits on this before answering, to line up concurrent callers.
  refreshGate: Promise<void> | null = null;
  failNextRefresh = false;
  failLogout = false;
  // When set, sending a code is refused with this message (a rate limit, say).
  otpError: string | null = null;
  recordLoginStatus = 204;

  private readonly users = new Map<string, FakeUser>();
  private readonly sessions = new Map<string, string>(); // session id -> user id
  private readonly access = new Map<string, AccessToken>();
  private readonly refresh = new Map<string, RefreshToken>();
  private readonly wrongTries = new Map<string, number>(); // per address, at its live code
  private serial = 0;
  private codeSerial = 0;

  // The fetch handed to the client as the `http` plugin's, and the web view's own.
  readonly pluginFetch: FetchLike = (input, init) => this.handle('plugin', input, init);
  readonly pageFetch: FetchLike = (input, init) => this.handle('page', input, init);

  user(email: string): FakeUser {
    let u = this.users.get(email);
    if (!u) this.users.set(email, (u = { id: `user-${this.users.size + 1}`, email }));
    return u;
  }

  // Every access token issued so far has expired: the functions answer them 401 from now on, and
  // signing out with one still ends its session, as the service allows.
  expireAccessTokens(): void {
    for (const token of this.access.values()) token.expired = true;
  }

  issuedRefreshes(): number {
    return this.requests.filter((r) => r.path === '/auth/v1/token').length;
  }

  calls(path: string): RecordedRequest[] {
    return this.requests.filter((r) => r.path === path);
  }

  private userById(id: string): FakeUser | undefined {
    return [...this.users.values()].find((u) => u.id === id);
  }

  private newSession(user: FakeUser) {
    const sessionId = `session-${++this.serial}`;
    this.sessions.set(sessionId, user.id);
    const refreshToken = `refresh-${this.serial}`;
    this.refresh.set(refreshToken, { sessionId, rotatedAt: null, successor: null });
    return this.sessionJson(user, sessionId, refreshToken);
  }

  // The session's answer with a new access token and the given refresh token.
  private sessionJson(user: FakeUser, sessionId: string, refreshToken: string) {
    const n = ++this.serial;
    const exp = Math.floor(Date.now() / 1000) + 3600;
    const access = [
      base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' })),
      base64url(JSON.stringify({ sub: user.id, email: user.email, exp, role: 'authenticated', session_id: sessionId, n })),
      base64url(`sig-${n}`),
    ].join('.');
    this.access.set(access, { sessionId, expired: false });
    return {
      access_token: access,
      token_type: 'bearer',
      expires_in: 3600,
      expires_at: exp,
      refresh_token: refreshToken,
      user: { id: user.id, email: user.email, aud: 'authenticated', role: 'authenticated', app_metadata: {}, user_metadata: {} },
    };
  }

  private caller(r: RecordedRequest, { allowExpired = false } = {}): Caller {
    const token = (r.headers['authorization'] ?? '').replace(/^Bearer /, '');
    if (!token || token === this.config.publishableKey) return { kind: 'none' };
    const access = this.access.get(token);
    if (!access) return { kind: 'error', reason: 'invalid' };
    const userId = this.sessions.get(access.sessionId);
    const user = userId === undefined ? undefined : this.userById(userId);
    if (!user) return { kind: 'error', reason: 'no_session' };
    if (access.expired && !allowExpired) return { kind: 'error', reason: 'expired' };
    return { kind: 'user', user, sessionId: access.sessionId };
  }

  // Rotation: a live token is spent for a successor; one spent a moment ago leads to the live
  // token down its chain; one spent longer ago is a replay, which ends the session.
  private rotate(token: string): Response {
    const row = this.refresh.get(token);
    const userId = row && this.sessions.get(row.sessionId);
    const user = userId === undefined ? undefined : this.userById(userId);
    if (!row || !user) return REFRESH_NOT_FOUND();
    const now = Date.now();
    if (row.successor === null) {
      const next = `refresh-${++this.serial}`;
      row.rotatedAt = now;
      row.successor = next;
      this.refresh.set(next, { sessionId: row.sessionId, rotatedAt: null, successor: null });
      return reply(200, this.sessionJson(user, row.sessionId, next));
    }
    if (now - (row.rotatedAt ?? now) > REFRESH_REUSE_MS) {
      this.sessions.delete(row.sessionId);
      return authError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
    }
    let live = row.successor;
    for (let next = this.refresh.get(live); next?.successor; next = this.refresh.get(live)) live = next.successor;
    return reply(200, this.sessionJson(user, row.sessionId, live));
  }

  private async handle(via: 'plugin' | 'page', input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> {
    const url = new URL(typeof input === 'string' || input instanceof URL ? input.toString() : input.url);
    const headers: Record<string, string> = {};
    new Headers(init.headers).forEach((v, k) => (headers[k] = v));
    const raw = init.body;
    const body =
      raw == null
        ? null
        : typeof raw === 'string'
          ? raw
          : raw instanceof ArrayBuffer
            ? new Uint8Array(raw)
            : ArrayBuffer.isView(raw)
              ? new Uint8Array(raw.buffer, raw.byteOffset, raw.byteLength)
              : String(raw);
    const request: RecordedRequest = { via, method: init.method ?? 'GET', path: url.pathname, search: url.search, headers, body };
    this.requests.push(request);
    if (init.signal?.aborted) throw new DOMException('The operation was aborted.', 'AbortError');
    const json = () => (typeof body === 'string' && body ? JSON.parse(body) : {}) as Record<string, unknown>;

    if (!headers.apikey) return reply(401, { message: 'No API key found in request', hint: 'No `apikey` request header or url param was found.' });
    if (headers.apikey !== this.config.publishableKey)
      return reply(401, { message: 'Invalid API key', hint: 'Double check the publishable key the program was started with.' });

    switch (url.pathname) {
      case '/auth/v1/otp': {
        if (this.otpError) return authError(429, 'over_email_send_rate_limit', this.otpError);
        const email = typeof json().email === 'string' ? String(json().email) : '';
        if (!email) return authError(400, 'validation_failed', 'To authenticate, you must provide an email address');
        if (!EMAIL_RE.test(email)) return authError(400, 'validation_failed', 'Unable to validate email address: invalid format');
        // A new code replaces the one before.
        this.codes.set(email, String(10000000 + ++this.codeSerial));
        this.wrongTries.delete(email);
        this.user(email);
        return reply(200, {});
      }
      case '/auth/v1/verify': {
        const params = json();
        if (!['email', 'magiclink', 'signup'].includes(String(params.type))) {
          return authError(400, 'validation_failed', `Verify requires a verification type of email, magiclink or signup, not "${String(params.type)}"`);
        }
        if (typeof params.token_hash === 'string' && params.token_hash.trim()) {
          const email = this.supportCodes.get(params.token_hash.trim());
          if (!email) return authError(403, 'otp_expired', 'Email link is invalid or has expired');
          this.supportCodes.delete(params.token_hash.trim());
          return reply(200, this.newSession(this.user(email)));
        }
        const email = typeof params.email === 'string' ? params.email : '';
        const token = typeof params.token === 'string' ? params.token : '';
        if (!email || !token) return authError(400, 'validation_failed', 'Verify requires either a token or a token hash');
        const live = this.codes.get(email);
        if (live === undefined) return INVALID_CODE();
        if (live !== token) {
          // A wrong try counts against the address's live code, which dies at the limit.
          const tries = (this.wrongTries.get(email) ?? 0) + 1;
          this.wrongTries.set(email, tries);
          if (tries >= CODE_ATTEMPTS) this.codes.delete(email);
          return INVALID_CODE();
        }
        this.codes.delete(email);
        this.wrongTries.delete(email);
        return reply(200, this.newSession(this.user(email)));
      }
      case '/auth/v1/token': {
        const grant = url.searchParams.get('grant_type');
        if (grant !== 'refresh_token') return authError(400, 'unsupported_grant_type', `grant_type "${grant}" is not supported here`);
        if (this.refreshGate) await this.refreshGate;
        if (this.failNextRefresh) {
          this.failNextRefresh = false;
          return REFRESH_NOT_FOUND();
        }
        return this.rotate(typeof json().refresh_token === 'string' ? String(json().refresh_token) : '');
      }
      case '/auth/v1/logout': {
        if (this.failLogout) throw new TypeError('Load failed');
        const scope = url.searchParams.get('scope') ?? 'global';
        if (!['global', 'local', 'others'].includes(scope)) return authError(400, 'validation_failed', 'Parameter scope must be one of global, local, others');
        // Signing out ends the session even when its access token has just expired.
        const caller = this.caller(request, { allowExpired: true });
        if (caller.kind !== 'user') return authCallerError(caller);
        for (const [id, userId] of [...this.sessions]) {
          const mine = id === caller.sessionId;
          if (userId === caller.user.id && (scope === 'global' || (scope === 'local') === mine)) this.sessions.delete(id);
        }
        return reply(204);
      }
      case '/auth/v1/user': {
        const caller = this.caller(request);
        if (caller.kind !== 'user') return authCallerError(caller);
        return reply(200, { id: caller.user.id, email: caller.user.email, aud: 'authenticated', role: 'authenticated' });
      }
      case '/rest/v1/rpc/record_login': {
        const caller = this.caller(request);
        if (caller.kind !== 'user') return procedureCallerError(caller, 'record_login');
        return this.recordLoginStatus < 300 ? reply(this.recordLoginStatus) : reply(this.recordLoginStatus, { message: 'rpc down' });
      }
    }

    const fn = url.pathname.match(/^\/functions\/v1\/([\w-]+)$/);
    if (fn) {
      const caller = this.caller(request);
      if (caller.kind !== 'user') return functionCallerError(caller, 'authorization' in headers);
      const handler = this.functions.get(fn[1]!);
      if (!handler) return reply(404, { code: 'NOT_FOUND', message: 'Requested function was not found' });
      return handler(request, caller.user.id, init.signal ?? undefined);
    }
    return reply(404, { msg: `not found: ${url.pathname}` });
  }
}

// Local storage for the test process, shared by the "windows" of one test like the real one.
export class MemoryStorage implements Storage {
  private readonly items = new Map<string, string>();
  get length(): number {
    return this.items.size;
  }
  clear(): void {
    this.items.clear();
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  setItem(key: string, value: string): void {
    this.items.set(key, String(value));
  }
}

// A body that arrives in the given pieces (text, or raw bytes to split characters).
export function streamOf(pieces: Array<string | Uint8Array>): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  let i = 0;
  return new ReadableStream<Uint8Array>({
    pull(controller) {
      const piece = pieces[i++];
      if (piece === undefined) return controller.close();
      controller.enqueue(typeof piece === 'string' ? encoder.encode(piece) : piece);
    },
  });
}

// Each test builds the page's one client afresh, but the library's class (outside the modules a
// test reloads) counts every instance ever made and warns from the second on. Tests start the
// count again, as a new page would.
export function forgetClientInstances(): void {
  (GoTrueClient as unknown as { nextInstanceID: Record<string, number> }).nextInstanceID = {};
}
