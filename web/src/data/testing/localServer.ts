// The local backend server (server/) in test mode on a free loopback port, for data-layer tests
// that synchronise for real: sign-in codes, sessions and the per-user "sync" store, with the
// test-mode control interface to inspect and steer it.
import { spawn, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import type { BackendConfig } from '../../backend/config';

const MAIN = resolve(dirname(fileURLToPath(import.meta.url)), '../../../../server/src/main.js');
export const PUBLISHABLE_KEY = 'tavelin-local-publishable-key';

export interface LocalServer {
  readonly url: string;
  readonly config: BackendConfig;
  control<T = unknown>(method: string, path: string, json?: unknown): Promise<T>;
  // The code the server "mailed" to the address.
  code(email: string): Promise<string>;
  // Everything the server holds for the user, by adapter.
  stored(email: string): Promise<Record<string, Array<Record<string, unknown>>>>;
  // The "sync" requests the server received, oldest first, with their parsed bodies.
  syncRequests(): Promise<Array<{ since: number; changes: Record<string, Array<Record<string, unknown>>> }>>;
  stop(): Promise<void>;
}

export async function startLocalServer(env: Record<string, string> = {}): Promise<LocalServer> {
  // The control routes answer only with the secret this server was started with.
  const secret = randomBytes(24).toString('hex');
  const child: ChildProcess = spawn(process.execPath, [MAIN, '--test-mode', '--port', '0'], {
    env: { ...process.env, TAVELIN_BACKEND_KEY: PUBLISHABLE_KEY, TAVELIN_SERVER_DATA_DIR: '', ...env, TAVELIN_SERVER_CONTROL_SECRET: secret },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout?.on('data', (d: Buffer) => (out += d.toString()));
  child.stderr?.on('data', (d: Buffer) => (out += d.toString()));
  const exited = new Promise<void>((r) => child.once('exit', () => r()));
  const deadline = Date.now() + 15_000;
  let url: string | null = null;
  while (!url) {
    url = /listening on (http:\/\/\S+)/.exec(out)?.[1] ?? null;
    if (url) break;
    if (child.exitCode !== null) throw new Error(`the local server exited with ${child.exitCode}:\n${out}`);
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`the local server did not start:\n${out}`);
    }
    await new Promise((r) => setTimeout(r, 20));
  }
  const base = url;

  async function control<T>(method: string, path: string, json?: unknown): Promise<T> {
    const res = await fetch(`${base}/__control${path}`, {
      method,
      headers: { 'x-tavelin-control': secret, ...(json === undefined ? {} : { 'content-type': 'application/json' }) },
      body: json === undefined ? undefined : JSON.stringify(json),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`control ${method} ${path} -> ${res.status} ${text}`);
    return (text ? JSON.parse(text) : null) as T;
  }

  return {
    url: base,
    config: { url: base, functionsUrl: `${base}/functions/v1`, publishableKey: PUBLISHABLE_KEY },
    control,
    async code(email) {
      const r = await control<{ code: string }>('GET', `/otp?email=${encodeURIComponent(email)}`);
      return r.code;
    },
    async stored(email) {
      const r = await control<{ changes: Record<string, Array<Record<string, unknown>>> }>('GET', `/sync?email=${encodeURIComponent(email)}`);
      return r.changes;
    },
    async syncRequests() {
      const r = await control<{ requests: Array<{ body?: string }> }>('GET', '/requests?path=/functions/v1/sync');
      return r.requests.map((q) => JSON.parse(q.body ?? '{}') as { since: number; changes: Record<string, Array<Record<string, unknown>>> });
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const t = setTimeout(() => child.kill('SIGKILL'), 3000);
        await exited;
        clearTimeout(t);
      }
    },
  };
}

// One local server for the whole test file, reset before each test. Call at the top of the file;
// the returned server may be used from the tests and hooks once it has started.
export function setUpLocalServer(env: Record<string, string> = {}): LocalServer {
  let server: LocalServer | undefined;
  const running = (): LocalServer => {
    if (!server) throw new Error('the local server has not started');
    return server;
  };
  beforeAll(async () => {
    server = await startLocalServer(env);
  }, 30_000);
  afterAll(async () => {
    await server?.stop();
  });
  beforeEach(async () => {
    await running().control('POST', '/reset');
  });
  return {
    get url() {
      return running().url;
    },
    get config() {
      return running().config;
    },
    control: <T = unknown>(method: string, path: string, json?: unknown) => running().control<T>(method, path, json),
    code: (email) => running().code(email),
    stored: (email) => running().stored(email),
    syncRequests: () => running().syncRequests(),
    stop: () => running().stop(),
  };
}
