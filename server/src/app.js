// The local server: one HTTP listener that routes /auth/v1, /rest/v1, /functions/v1, public
// storage and (in test mode) /__control, with CORS for the app's own origin on every path.
import http from 'node:http';
import { chmodSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { AiProvider } from './ai.js';
import { AuthService } from './auth.js';
import { TestControl } from './control.js';
import { FunctionsService } from './functions.js';
import { HttpError, readBody, send, sendError } from './http.js';
import { makeProcedures } from './procedures.js';
import { RestService } from './rest.js';
import { servePublic } from './storage.js';
import { openStore } from './store.js';
import { SyncStore } from './sync.js';
import { loadOrCreateSecret, sameText } from './tokens.js';

const EXPOSED_HEADERS = 'Content-Range, Content-Type, Content-Length, Content-Profile, Preference-Applied, X-Supabase-Api-Version';
const DEFAULT_ALLOWED_HEADERS =
  'authorization, x-client-info, apikey, content-type, accept, accept-profile, content-profile, prefer, range, x-retry-count, x-supabase-api-version';
const HEADER_LIST_RE = /^[\w-]+(\s*,\s*[\w-]+)*$/;

function corsHeaders(config, req) {
  const origin = req.headers.origin;
  if (!origin || !config.allowedOrigins.includes(origin)) return { Vary: 'Origin' };
  return { 'Access-Control-Allow-Origin': origin, 'Access-Control-Expose-Headers': EXPOSED_HEADERS, Vary: 'Origin' };
}

// Paths whose request body is not JSON (the audio of a transcription).
const RAW_BODY_PATHS = new Set(['/functions/v1/stt']);
export const CONTROL_HEADER = 'x-tavelin-control';

// The `Host` values this server answers to: the loopback names and the address it listens on,
// with its port, and the public name when one is configured. Anything else is a page of some
// other site that had its name point here (DNS rebinding).
function hostsServed(config, port) {
  const names = ['localhost', '127.0.0.1', '[::1]'];
  if (config.host !== '0.0.0.0' && config.host !== '::') names.push(config.host.includes(':') ? `[${config.host}]` : config.host);
  const hosts = new Set(names.map((n) => `${n.toLowerCase()}:${port}`));
  if (port === 80) for (const n of names) hosts.add(n.toLowerCase());
  if (config.publicHost) hosts.add(config.publicHost);
  return hosts;
}

// A body sent to a JSON endpoint must say it is JSON: a cross-site form or a "simple" request
// (text/plain, no preflight) is refused before it does anything.
function checkJsonBody(req, pathname, body) {
  if (!body.length || RAW_BODY_PATHS.has(pathname.replace(/\/+$/, ''))) return;
  const type = String(req.headers['content-type'] ?? '')
    .split(';')[0]
    .trim()
    .toLowerCase();
  if (type === 'application/json' || /^application\/[\w.+-]+\+json$/.test(type)) return;
  throw new HttpError(415, { message: `the request body must be JSON (Content-Type: application/json), not "${type || 'without a type'}"` });
}

function checkApiKey(config, req) {
  const given = req.headers.apikey;
  if (!given) {
    throw new HttpError(401, { message: 'No API key found in request', hint: 'No `apikey` request header or url param was found.' });
  }
  if (given !== config.publishableKey) {
    throw new HttpError(401, { message: 'Invalid API key', hint: 'Double check the publishable key the program was started with.' });
  }
}

export function createTavelinServer(config) {
  if (config.dataDir) {
    // The folder holds every user's sessions and synced data: the owner's only, also when an
    // older start (or the user) made it with wider rights.
    mkdirSync(config.dataDir, { recursive: true, mode: 0o700 });
    chmodSync(config.dataDir, 0o700);
  }
  const db = openStore(config.dataDir ? path.join(config.dataDir, 'server.db') : null);
  const ctx = {
    config,
    db,
    secret: loadOrCreateSecret(config),
    now: () => Date.now(),
    issuer: '',
    onCodeSent(email, code) {
      // With no mail service, the code goes to standard output (the terminal of `make run`).
      console.log(`[auth] sign-in code for ${email}: ${code}`);
      ctx.control?.codeSent(email, code);
    },
  };
  ctx.auth = new AuthService(ctx);
  ctx.procedures = makeProcedures(ctx);
  ctx.rest = new RestService(ctx);
  ctx.sync = new SyncStore(ctx);
  ctx.ai = new AiProvider(config);
  ctx.functions = new FunctionsService(ctx);
  if (config.testMode) {
    ctx.control = new TestControl(ctx);
    ctx.takeScript = (name, body) => ctx.control.takeScript(name, body);
    ctx.takeRefreshFailure = () => ctx.control.takeRefreshFailure();
  }

  let hosts = new Set();

  async function route(req, res) {
    const url = new URL(req.url ?? '/', 'http://server.invalid');
    const pathname = url.pathname;
    const host = String(req.headers.host ?? '').toLowerCase();
    if (!hosts.has(host)) {
      throw new HttpError(421, {
        message: `this server does not answer for the host "${host}" (set TAVELIN_SERVER_PUBLIC_HOST to the name clients use)`,
      });
    }
    const cors = corsHeaders(config, req);
    for (const [k, v] of Object.entries(cors)) res.setHeader(k, v);

    if (req.method === 'OPTIONS') {
      // Preflight: the app's origin may send what the client library sends.
      const headers = {};
      if (cors['Access-Control-Allow-Origin']) {
        const asked = String(req.headers['access-control-request-headers'] ?? '');
        headers['Access-Control-Allow-Methods'] = 'GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS';
        headers['Access-Control-Allow-Headers'] = HEADER_LIST_RE.test(asked) ? asked : DEFAULT_ALLOWED_HEADERS;
        headers['Access-Control-Max-Age'] = '86400';
      }
      res.writeHead(204, headers);
      res.end();
      return;
    }

    const isControl = pathname.startsWith('/__control/');
    const body = req.method === 'GET' || req.method === 'HEAD' ? Buffer.alloc(0) : await readBody(req, config.maxBodyBytes);
    if (ctx.control && !isControl) ctx.control.record(req, url, body);

    if (isControl) {
      if (!ctx.control) throw new HttpError(404, { message: 'not found' });
      const given = req.headers[CONTROL_HEADER];
      if (typeof given !== 'string' || !sameText(given, config.controlSecret)) {
        throw new HttpError(401, { error: `control routes need this run's secret in the ${CONTROL_HEADER} header` });
      }
      checkJsonBody(req, pathname, body);
      return ctx.control.handle(req, res, pathname.slice('/__control'.length), url, body);
    }
    checkJsonBody(req, pathname, body);
    if (pathname.startsWith('/storage/v1/object/public/')) {
      return servePublic(req, res, config.publicDir, pathname.slice('/storage/v1/object/public/'.length));
    }
    if (pathname === '/' || pathname === '/health') {
      return send(res, 200, { name: 'tavelin-server', testMode: config.testMode });
    }
    const service = /^\/(auth|rest|functions)\/v1(\/.*)?$/.exec(pathname);
    if (!service) throw new HttpError(404, { message: `nothing is served at ${pathname}` });
    checkApiKey(config, req);
    const rest = service[2] ?? '/';
    if (service[1] === 'auth') return ctx.auth.handle(req, res, rest, url, body);
    if (service[1] === 'rest') return ctx.rest.handle(req, res, rest, url, body);
    const fn = /^\/([\w-]+)\/?$/.exec(rest);
    if (!fn) throw new HttpError(404, { code: 'NOT_FOUND', message: 'Requested function was not found' });
    const abort = new AbortController();
    res.on('close', () => {
      if (!res.writableFinished) abort.abort();
    });
    return ctx.functions.handle(req, res, fn[1], body, abort.signal);
  }

  const server = http.createServer((req, res) => {
    route(req, res).catch((err) => {
      if (res.headersSent) {
        console.error('[server] failure after the reply started:', err?.message ?? err);
        res.destroy();
        return;
      }
      sendError(res, err);
    });
  });
  server.keepAliveTimeout = 30_000;

  return {
    ctx,
    server,
    url: null,
    async listen() {
      await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(config.port, config.host, () => {
          server.off('error', reject);
          resolve();
        });
      });
      const { port } = server.address();
      hosts = hostsServed(config, port);
      const host = config.host.includes(':') ? `[${config.host}]` : config.host;
      this.url = `http://${host}:${port}`;
      ctx.issuer = `${this.url}/auth/v1`;
      return this.url;
    },
    async close() {
      await new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
      db.close();
    },
  };
}
