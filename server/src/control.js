// The test mode's control interface under /__control/ (served only in test mode, which binds to
// loopback only, and only to callers with the run's control secret): reset, fixture rows,
// scripted function replies, the request log, the last code sent to an address, sign-in without
// a code, expiring tokens and failing refreshes.
import { createHash } from 'node:crypto';
import { FUNCTIONS } from './functions.js';
import { HttpError, isTextual, parseJsonBody, sendJson } from './http.js';
import { normalizeEmail } from './auth.js';
import { DATA_TABLES } from './store.js';
import { FIXTURE_TABLES, own, toStored } from './resources.js';

const LOG_LIMIT = 5000;
const LOGGED_BODY_LIMIT = 256 * 1024;
// Credentials never reach the log in clear: these headers, and these members of sign-in request
// bodies, are kept as the SHA-256 of their value (`credentialDigest`), enough for a test to tell
// which token a request carried.
const CREDENTIAL_HEADERS = ['authorization', 'apikey', 'cookie', 'proxy-authorization', 'x-tavelin-control'];
const CREDENTIAL_FIELDS = ['token', 'token_hash', 'refresh_token', 'password', 'code_verifier', 'access_token'];

export function credentialDigest(value) {
  return `sha256:${createHash('sha256').update(String(value)).digest('hex')}`;
}

function loggedHeaders(headers) {
  const out = { ...headers };
  for (const name of CREDENTIAL_HEADERS) if (out[name] !== undefined) out[name] = credentialDigest(out[name]);
  return out;
}

// The body of a sign-in request with its secrets replaced; other bodies as they came.
function loggedBody(pathname, body) {
  if (!pathname.startsWith('/auth/')) return body;
  let parsed;
  try {
    parsed = JSON.parse(body.toString('utf8'));
  } catch {
    return Buffer.from('(a sign-in request body that is not JSON, not logged)');
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return body;
  for (const name of CREDENTIAL_FIELDS) if (Object.hasOwn(parsed, name)) parsed[name] = credentialDigest(parsed[name]);
  return Buffer.from(JSON.stringify(parsed));
}

const bad = (message) => new HttpError(400, { error: message });

// The text of the last user message of a chat request body ("" for anything else).
function lastUserText(body) {
  let parsed;
  try {
    parsed = JSON.parse(Buffer.isBuffer(body) ? body.toString('utf8') : String(body ?? ''));
  } catch {
    return '';
  }
  const messages = Array.isArray(parsed?.messages) ? parsed.messages : [];
  const last = messages.filter((m) => m && m.role === 'user').at(-1);
  if (!last) return '';
  if (typeof last.content === 'string') return last.content;
  if (Array.isArray(last.content)) return last.content.map((p) => (typeof p?.text === 'string' ? p.text : '')).join('\n');
  return '';
}

export class TestControl {
  constructor(ctx) {
    this.ctx = ctx;
    this.codes = new Map(); // email -> {code, sentAt}
    this.scripts = new Map(); // function -> {replies: [...]} | {always: reply}
    this.refreshFailures = []; // pending failures of the refresh grant
    this.requests = [];
    this.seq = 0;
  }

  reset() {
    const db = this.ctx.db;
    db.transaction(() => {
      for (const t of DATA_TABLES) db.prepare(`DELETE FROM ${t}`).run();
    })();
    this.codes.clear();
    this.scripts.clear();
    this.refreshFailures = [];
    this.requests = [];
    this.ctx.auth.resetLimits();
  }

  codeSent(email, code) {
    this.codes.set(email, { code, sentAt: this.ctx.now() });
  }

  // The next scripted reply of a function for this request: the first in order whose `match`
  // (if it has one) is contained in the request's last user message. A request that no waiting
  // reply matches goes to the real function.
  takeScript(name, body) {
    const s = this.scripts.get(name);
    if (!s) return null;
    if (s.always) return s.always;
    const at = s.replies.findIndex((r) => r?.match === undefined || lastUserText(body).includes(String(r.match)));
    if (at < 0) return null;
    const [next] = s.replies.splice(at, 1);
    if (!s.replies.length) this.scripts.delete(name);
    return next ?? null;
  }

  takeRefreshFailure() {
    return this.refreshFailures.shift() ?? null;
  }

  record(req, url, received) {
    const type = req.headers['content-type'];
    const body = received?.length ? loggedBody(url.pathname, received) : received;
    const entry = {
      seq: ++this.seq,
      time: this.ctx.now(),
      method: req.method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers: loggedHeaders(req.headers),
      bodySize: received?.length ?? 0,
    };
    if (body?.length) {
      entry.bodySha256 = createHash('sha256').update(body).digest('hex');
      const slice = body.length > LOGGED_BODY_LIMIT ? body.subarray(0, LOGGED_BODY_LIMIT) : body;
      if (isTextual(type)) entry.body = slice.toString('utf8');
      else entry.bodyBase64 = slice.toString('base64');
      if (slice !== body) entry.bodyTruncated = true;
    }
    this.requests.push(entry);
    if (this.requests.length > LOG_LIMIT) this.requests.splice(0, this.requests.length - LOG_LIMIT);
  }

  insertRows(table, rows, replace) {
    const columns = own(FIXTURE_TABLES, table);
    if (!columns) throw bad(`no fixture table "${table}"; tables: ${Object.keys(FIXTURE_TABLES).join(', ')}`);
    if (!Array.isArray(rows)) throw bad('"rows" must be a list');
    const db = this.ctx.db;
    return db.transaction(() => {
      if (replace) db.prepare(`DELETE FROM ${table}`).run();
      let n = 0;
      for (const row of rows) {
        if (typeof row !== 'object' || row === null) throw bad('each row must be an object');
        const names = Object.keys(row);
        const unknown = names.filter((c) => !own(columns, c));
        if (unknown.length) throw bad(`unknown column(s) of ${table}: ${unknown.join(', ')}`);
        if (!names.length) continue;
        const cols = names.map((c) => `"${c}"`).join(', ');
        const marks = names.map(() => '?').join(', ');
        db.prepare(`INSERT OR REPLACE INTO ${table} (${cols}) VALUES (${marks})`).run(...names.map((c) => toStored(columns[c], row[c])));
        n++;
      }
      return n;
    })();
  }

  userByEmail(email) {
    const e = normalizeEmail(email);
    if (!e) throw bad('"email" is required');
    return this.ctx.auth.q.userByEmail.get(e) ?? null;
  }

  async handle(req, res, pathname, url, body) {
    const route = `${req.method} ${pathname}`;
    const json = () => {
      const value = parseJsonBody(body, {});
      if (typeof value !== 'object' || value === null || Array.isArray(value)) throw bad('the body must be a JSON object');
      return value;
    };
    const fn = /^\/functions\/([\w-]+)$/.exec(pathname);
    if (fn) {
      const name = fn[1];
      if (!FUNCTIONS.includes(name)) throw bad(`no function "${name}"`);
      if (req.method === 'DELETE') {
        this.scripts.delete(name);
        return sendJson(res, 200, { ok: true });
      }
      if (req.method !== 'PUT' && req.method !== 'POST') throw bad('functions take PUT or DELETE');
      const spec = json();
      if (Array.isArray(spec.replies)) {
        if (!spec.replies.length) throw bad('"replies" must not be empty');
        this.scripts.set(name, { replies: [...spec.replies] });
      } else {
        this.scripts.set(name, { always: spec });
      }
      return sendJson(res, 200, { ok: true });
    }
    switch (route) {
      case 'GET /health':
        return sendJson(res, 200, { ok: true });
      case 'POST /reset':
        this.reset();
        return sendJson(res, 200, { ok: true });
      case 'POST /rows': {
        const { table, rows, replace } = json();
        return sendJson(res, 200, { inserted: this.insertRows(table, rows, Boolean(replace)) });
      }
      case 'POST /users': {
        // A signed-in session without the code round trip, for tests that only need a user.
        const { email } = json();
        const e = normalizeEmail(email);
        if (!e) throw bad('"email" is required');
        const user = this.ctx.auth.findOrCreateUser(e, true);
        return sendJson(res, 200, this.ctx.auth.createSession(user));
      }
      case 'GET /otp': {
        const e = normalizeEmail(url.searchParams.get('email'));
        const sent = this.codes.get(e);
        if (!sent) throw new HttpError(404, { error: `no code was sent to "${e}"` });
        return sendJson(res, 200, { email: e, code: sent.code, sentAt: sent.sentAt });
      }
      case 'POST /magiclink': {
        const { email } = json();
        const e = normalizeEmail(email);
        if (!e) throw bad('"email" is required');
        this.ctx.auth.findOrCreateUser(e, true);
        return sendJson(res, 200, { email: e, token_hash: this.ctx.auth.issueLinkToken(e) });
      }
      case 'GET /requests': {
        const prefix = url.searchParams.get('path') ?? '';
        const since = Number(url.searchParams.get('since') ?? 0);
        return sendJson(res, 200, { requests: this.requests.filter((r) => r.seq > since && r.path.startsWith(prefix)) });
      }
      case 'DELETE /requests':
        this.requests = [];
        return sendJson(res, 200, { ok: true });
      case 'POST /expire-tokens': {
        const { email } = json();
        return sendJson(res, 200, { sessions: this.ctx.auth.expireTokens(email) });
      }
      case 'POST /fail-refresh': {
        const spec = json();
        const count = spec.count ?? 1;
        if (!Number.isInteger(count) || count < 1) throw bad('"count" must be a positive whole number');
        const status = spec.status ?? 400;
        const failure = {
          status,
          body: spec.body ?? { code: status, error_code: 'refresh_token_not_found', msg: 'Invalid Refresh Token: Refresh Token Not Found' },
        };
        for (let i = 0; i < count; i++) this.refreshFailures.push(failure);
        return sendJson(res, 200, { pending: this.refreshFailures.length });
      }
      case 'GET /sync': {
        const user = this.userByEmail(url.searchParams.get('email'));
        return sendJson(res, 200, { changes: user ? this.ctx.sync.dump(user.id) : {} });
      }
      case 'POST /config': {
        const spec = json();
        const cfg = this.ctx.config;
        if (spec.syncPageSize !== undefined) {
          if (!Number.isInteger(spec.syncPageSize) || spec.syncPageSize < 1) throw bad('"syncPageSize" must be a positive whole number');
          cfg.syncPageSize = spec.syncPageSize;
        }
        if (spec.accessTokenTtl !== undefined) {
          if (!Number.isInteger(spec.accessTokenTtl) || spec.accessTokenTtl < 1) throw bad('"accessTokenTtl" must be a positive whole number of seconds');
          cfg.accessTokenTtl = spec.accessTokenTtl;
        }
        return sendJson(res, 200, { syncPageSize: cfg.syncPageSize, accessTokenTtl: cfg.accessTokenTtl });
      }
      default:
        throw new HttpError(404, { error: `no control route ${route}` });
    }
  }
}
