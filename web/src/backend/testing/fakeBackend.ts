// A scripted hosted backend for unit tests: enough of the authentication service (one-time codes,
// verification, rotating refresh tokens, sign-out), one remote procedure and the server functions
// to drive the real client end to end inside the test process. Requests are recorded with the
// transport they came through.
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

export type FunctionHandler = (
  request: RecordedRequest,
  userId: string,
  signal: AbortSignal | undefined,
) => Response | Promise<Response>;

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
  private readonly access = new Map<string, string>(); // token -> user id
  private readonly refresh = new Map<string, string>(); // token -> user id
  private serial = 0;

  // The fetch handed to the client as the `http` plugin's, and the web view's own.
  readonly pluginFetch: FetchLike = (input, init) => this.handle('plugin', input, init);
  readonly pageFetch: FetchLike = (input, init) => this.handle('page', input, init);

  user(email: string): FakeUser {
    let u = this.users.get(email);
    if (!u) this.users.set(email, (u = { id: `user-${this.users.size + 1}`, email }));
    return u;
  }

  // The server forgets every access token it issued (they all answer 401 from now on).
  expireAccessTokens(): void {
    this.access.clear();
  }

  issuedRefreshes(): number {
    return this.requests.filter((r) => r.path === '/auth/v1/token').length;
  }

  calls(path: string): RecordedRequest[] {
    return this.requests.filter((r) => r.path === path);
  }

  private session(user: FakeUser) {
    const n = ++this.serial;
    const exp = Math.floor(Date.now() / 1000) + 3600;
    const access = [
      base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' })),
      base64url(JSON.stringify({ sub: user.id, email: user.email, exp, role: 'authenticated', n })),
      base64url(`sig-${n}`),
    ].join('.');
    const refreshToken = `refresh-${n}`;
    this.access.set(access, user.id);
    this.refresh.set(refreshToken, user.id);
    return {
      access_token: access,
      token_type: 'bearer',
      expires_in: 3600,
      expires_at: exp,
      refresh_token: refreshToken,
      user: { id: user.id, email: user.email, aud: 'authenticated', role: 'authenticated', app_metadata: {}, user_metadata: {} },
    };
  }

  private bearerUser(r: RecordedRequest): string | null {
    const token = (r.headers['authorization'] ?? '').replace(/^Bearer /, '');
    return this.access.get(token) ?? null;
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

    switch (url.pathname) {
      case '/auth/v1/otp': {
        if (this.otpError) return authError(429, 'over_email_send_rate_limit', this.otpError);
        const email = String(json().email);
        const code = String(10000000 + this.codes.size + 1);
        this.codes.set(email, code);
        this.user(email);
        return reply(200, {});
      }
      case '/auth/v1/verify': {
        const params = json();
        if (params.type === 'magiclink') {
          const email = this.supportCodes.get(String(params.token_hash));
          if (!email) return authError(403, 'otp_expired', 'Email link is invalid or has expired');
          this.supportCodes.delete(String(params.token_hash));
          return reply(200, this.session(this.user(email)));
        }
        const email = String(params.email);
        if (!this.codes.has(email) || this.codes.get(email) !== params.token) {
          return authError(403, 'otp_expired', 'Token has expired or is invalid');
        }
        this.codes.delete(email);
        return reply(200, this.session(this.user(email)));
      }
      case '/auth/v1/token': {
        if (this.refreshGate) await this.refreshGate;
        const token = String(json().refresh_token);
        const userId = this.refresh.get(token);
        if (this.failNextRefresh || !userId) {
          this.failNextRefresh = false;
          return authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
        }
        this.refresh.delete(token); // rotated: the old one is spent
        const user = [...this.users.values()].find((u) => u.id === userId)!;
        return reply(200, this.session(user));
      }
      case '/auth/v1/logout':
        if (this.failLogout) throw new TypeError('Load failed');
        return reply(204);
      case '/auth/v1/user': {
        const userId = this.bearerUser(request);
        const user = [...this.users.values()].find((u) => u.id === userId);
        return user ? reply(200, { id: user.id, email: user.email, aud: 'authenticated' }) : authError(401, 'bad_jwt', 'invalid JWT');
      }
      case '/rest/v1/rpc/record_login':
        return this.recordLoginStatus < 300 ? reply(this.recordLoginStatus) : reply(this.recordLoginStatus, { message: 'rpc down' });
    }

    const fn = url.pathname.match(/^\/functions\/v1\/([\w-]+)$/);
    if (fn) {
      const userId = this.bearerUser(request);
      if (!userId) return reply(401, { msg: 'Invalid JWT' });
      const handler = this.functions.get(fn[1]!);
      if (!handler) return reply(404, { msg: `no function ${fn[1]}` });
      return handler(request, userId, init.signal ?? undefined);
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
