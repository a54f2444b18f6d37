// Shared set-up of the server tests: a server in test mode on a free loopback port, in memory,
// with helpers for raw HTTP, the control interface and the official client library.
import { createClient } from '@supabase/supabase-js';
import { createHash, randomBytes } from 'node:crypto';
import http from 'node:http';
import { after, before, beforeEach } from 'node:test';
import { createTavelinServer } from '../src/app.js';
import { loadConfig } from '../src/config.js';

export const KEY = 'tavelin-local-publishable-key';
// The control routes' secret of this test run, as the harnesses choose one per run.
export const CONTROL_SECRET = randomBytes(24).toString('hex');
export const CONTROL_HEADER = 'x-tavelin-control';

export async function startServer({ env = {}, args = {} } = {}) {
  const config = loadConfig({ testMode: true, port: '0', ...args }, { HOME: '/nonexistent', TAVELIN_SERVER_CONTROL_SECRET: CONTROL_SECRET, ...env });
  const app = createTavelinServer(config);
  const url = await app.listen();
  return {
    app,
    url,
    ctx: app.ctx,
    // Raw request with the publishable key unless `headers.apikey` is null.
    async req(method, path, { headers = {}, body, json } = {}) {
      const h = { apikey: KEY, ...headers };
      for (const k of Object.keys(h)) if (h[k] === null) delete h[k];
      let payload = body;
      if (json !== undefined) {
        payload = JSON.stringify(json);
        h['content-type'] ??= 'application/json';
      }
      return fetch(`${url}${path}`, { method, headers: h, body: payload });
    },
    async control(method, path, json) {
      const res = await fetch(`${url}/__control${path}`, {
        method,
        headers: { [CONTROL_HEADER]: CONTROL_SECRET, ...(json === undefined ? {} : { 'content-type': 'application/json' }) },
        body: json === undefined ? undefined : JSON.stringify(json),
      });
      const text = await res.text();
      if (!res.ok) throw new Error(`control ${method} ${path} -> ${res.status} ${text}`);
      return text ? JSON.parse(text) : null;
    },
    // A signed-in session made through the control interface.
    async session(email) {
      return this.control('POST', '/users', { email });
    },
    client(options = {}) {
      return newClient(url, options);
    },
    async close() {
      await app.close();
    },
  };
}

// The client as the pages configure it: persisted session in a storage of its own, automatic
// refresh off so the tests decide when a refresh happens.
// One server for the whole test file, log output silenced, reset to an empty store and the real
// clock before each test. Call at the top of the file; the returned object stands for the server
// once it has started.
export function setUpServer(options) {
  let server;
  let unquiet;
  before(async () => {
    unquiet = quiet();
    server = await startServer(options);
  });
  after(async () => {
    await server.close();
    unquiet();
  });
  beforeEach(async () => {
    await server.control('POST', '/reset');
    server.ctx.now = () => Date.now();
  });
  return new Proxy(
    {},
    {
      get(_, key) {
        if (!server) throw new Error('the server has not started');
        const value = server[key];
        return typeof value === 'function' ? value.bind(server) : value;
      },
    },
  );
}

export function newClient(url, { storage = memoryStorage(), autoRefreshToken = false, key = KEY } = {}) {
  return createClient(url, key, {
    auth: { storage, storageKey: 'tavelin-auth', autoRefreshToken, persistSession: true, detectSessionInUrl: false },
    // Node 20 has no WebSocket; the pages never open a realtime channel, so none is needed.
    realtime: { transport: NoSocket },
  });
}

class NoSocket {
  constructor() {
    throw new Error('realtime channels are not used');
  }
}

export function memoryStorage() {
  const m = new Map();
  return {
    getItem: (k) => (m.has(k) ? m.get(k) : null),
    setItem: (k, v) => void m.set(k, v),
    removeItem: (k) => void m.delete(k),
    map: m,
  };
}

// Silences the server's "sign-in code" lines during a test.
export function quiet() {
  const log = console.log;
  console.log = () => {};
  return () => {
    console.log = log;
  };
}

// How the request log keeps a credential: its SHA-256, never the value.
export function digest(value) {
  return `sha256:${createHash('sha256').update(value).digest('hex')}`;
}

export function decodeJwt(token) {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));
}

// A throw-away HTTP server on a free loopback port; `handler(req, res, body)` answers.
export async function fakeServer(handler) {
  const seen = [];
  const server = http.createServer((req, res) => {
    const parts = [];
    req.on('data', (c) => parts.push(c));
    req.on('end', () => {
      const body = Buffer.concat(parts);
      seen.push({ method: req.method, url: req.url, headers: req.headers, body });
      Promise.resolve(handler(req, res, body)).catch((err) => {
        res.writeHead(500);
        res.end(String(err));
      });
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    seen,
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
