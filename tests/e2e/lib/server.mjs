// Starts the local backend server (server/) in test mode on a free loopback port for an
// end-to-end test, and gives the test its control interface.
//
//   const srv = await startServer();
//   const run = await startTavelin({ profile: 'p', env: srv.appEnv });   // the program uses it
//   const code = await srv.control.waitForCode('me@example.com');        // the code it "mailed"
//   ...
//   await srv.stop();
//
// The server's output goes to the harness's log folder (server-<n>.log).
import { spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { createWriteStream } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { logDir } from './webdriver.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const MAIN = path.join(ROOT, 'server', 'src', 'main.js');
export const PUBLISHABLE_KEY = 'tavelin-local-publishable-key';
// The control routes answer only with the secret the server was started with; each server this
// harness starts gets its own.
const CONTROL_HEADER = 'x-tavelin-control';

// How the server's request log keeps a credential (a header such as Authorization or apikey, a
// token in a sign-in body): its SHA-256, never the value.
export function credentialDigest(value) {
  return `sha256:${createHash('sha256').update(String(value)).digest('hex')}`;
}

let started = 0;

// env: extra environment of the server (TAVELIN_AI_BASE_URL, TAVELIN_SERVER_JWT_EXPIRY, ...);
// publicDir: folder served as public storage (downloads/latest.json for the updater).
export async function startServer({ env = {}, publicDir, timeoutMs = 15_000 } = {}) {
  const n = ++started;
  const logFile = path.join(logDir(), `server-${n}.log`);
  const log = createWriteStream(logFile);
  const args = [MAIN, '--test-mode', '--port', '0'];
  if (publicDir) args.push('--public-dir', publicDir);
  const secret = randomBytes(24).toString('hex');
  const child = spawn(process.execPath, args, {
    env: { ...process.env, TAVELIN_BACKEND_KEY: PUBLISHABLE_KEY, TAVELIN_SERVER_DATA_DIR: '', ...env, TAVELIN_SERVER_CONTROL_SECRET: secret },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.on('data', (d) => {
    out += d;
    log.write(d);
  });
  child.stderr.on('data', (d) => log.write(d));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));

  const deadline = Date.now() + timeoutMs;
  let url = null;
  while (!url) {
    url = /listening on (http:\/\/\S+)/.exec(out)?.[1] ?? null;
    if (url) break;
    if (child.exitCode !== null) throw new Error(`the server exited with ${child.exitCode}; see ${logFile}`);
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`the server did not start in ${timeoutMs} ms; see ${logFile}`);
    }
    await sleep(20);
  }

  const control = makeControl(url, secret);
  return {
    url,
    functionsUrl: `${url}/functions/v1`,
    publishableKey: PUBLISHABLE_KEY,
    // What the program needs to use this server.
    appEnv: { TAVELIN_BACKEND_URL: url, TAVELIN_FUNCTIONS_URL: `${url}/functions/v1`, TAVELIN_BACKEND_KEY: PUBLISHABLE_KEY },
    control,
    logFile,
    output: () => out,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const t = setTimeout(() => child.kill('SIGKILL'), 3_000);
        await exited;
        clearTimeout(t);
      }
      log.end();
    },
  };
}

function makeControl(url, secret) {
  async function call(method, p, json, { allow404 = false } = {}) {
    const res = await fetch(`${url}/__control${p}`, {
      method,
      headers: { [CONTROL_HEADER]: secret, ...(json === undefined ? {} : { 'content-type': 'application/json' }) },
      body: json === undefined ? undefined : JSON.stringify(json),
      signal: AbortSignal.timeout(10_000),
    });
    const text = await res.text();
    if (allow404 && res.status === 404) return null;
    if (!res.ok) throw new Error(`server control ${method} ${p} -> ${res.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }
  const control = {
    reset: () => call('POST', '/reset'),
    // Fixture rows: app_prompts, profiles, companies, interview_questions, curriculum_pages,
    // interview_reference_chunks. `replace` empties the table first.
    rows: (table, rows, { replace = false } = {}) => call('POST', '/rows', { table, rows, replace }),
    // The last code sent to the address, or null.
    otp: async (email) => (await call('GET', `/otp?email=${encodeURIComponent(email)}`, undefined, { allow404: true }))?.code ?? null,
    async waitForCode(email, timeoutMs = 10_000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const code = await control.otp(email);
        if (code) return code;
        if (Date.now() > deadline) throw new Error(`no sign-in code was sent to ${email} in ${timeoutMs} ms`);
        await sleep(50);
      }
    },
    // A support sign-in token hash for the address (redeemed with type "magiclink").
    magiclink: async (email) => (await call('POST', '/magiclink', { email })).token_hash,
    // A session for the address without the code round trip.
    session: (email) => call('POST', '/users', { email }),
    // One reply for every call: {status, headers, body | bodyBase64 | pieces: [{data | base64, delayMs}]};
    // or {replies: [...]} used once each, in order.
    script: (fn, reply) => call('PUT', `/functions/${fn}`, reply),
    clearScript: (fn) => call('DELETE', `/functions/${fn}`),
    // Logged requests: {seq, time, method, path, query, headers, body | bodyBase64, bodySize, bodySha256};
    // credentials in them as `credentialDigest` gives them.
    requests: async ({ path: prefix = '', since = 0 } = {}) => (await call('GET', `/requests?path=${encodeURIComponent(prefix)}&since=${since}`)).requests,
    clearRequests: () => call('DELETE', '/requests'),
    expireTokens: (email) => call('POST', '/expire-tokens', email ? { email } : {}),
    failRefresh: (spec = {}) => call('POST', '/fail-refresh', spec),
    sync: async (email) => (await call('GET', `/sync?email=${encodeURIComponent(email)}`)).changes,
    config: (spec) => call('POST', '/config', spec),
  };
  return control;
}
