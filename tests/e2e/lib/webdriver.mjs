// A small WebDriver client for WebKitWebDriver driving the tavelin binary, plus the process
// helpers the end-to-end tests need. No dependencies: global fetch, node:child_process, /proc.
// Every request has a client-side timeout, so a stuck driver fails a test instead of hanging it.
import { spawn } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, readlinkSync, writeFileSync, writeSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const TAVELIN_BIN = process.env.TAVELIN_BIN ?? '';
export const DRIVER_BIN = process.env.WEBKIT_WEBDRIVER ?? 'WebKitWebDriver';
// The version the program under test must report: the one in VERSION at the top.
export const APP_VERSION = readFileSync(new URL('../../../VERSION', import.meta.url), 'utf8').trim();
const DEFAULT_TIMEOUT = 15_000;

export class WebDriverError extends Error {
  constructor(method, url, status, error, message, data) {
    super(`${method} ${url} -> ${status} ${error}: ${message}`);
    this.status = status;
    this.error = error;
    this.data = data;
  }
}

// ---------------------------------------------------------------------------------------------
// Processes

export async function freePort() {
  return await new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export async function waitForPort(port, timeoutMs = 10_000, host = '127.0.0.1') {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const ok = await new Promise((resolve) => {
      const s = net.connect({ port, host });
      s.once('connect', () => {
        s.destroy();
        resolve(true);
      });
      s.once('error', () => resolve(false));
    });
    if (ok) return;
    if (Date.now() > deadline) throw new Error(`nothing listens on ${host}:${port} after ${timeoutMs} ms`);
    await sleep(25);
  }
}

// A private user for one app: HOME and the XDG folders, under the harness's temp root. Two runs
// with the same name share their data (that is how persistence across restarts is tested).
let ownRoot = null;
function harnessRoot() {
  // Outside run.sh (a test started by hand) one temp folder serves the whole process.
  return process.env.TAVELIN_E2E_ROOT ?? (ownRoot ??= mkdtempSync(path.join(os.tmpdir(), 'tavelin-e2e-')));
}

export function profileEnv(name = 'p') {
  const base = path.join(harnessRoot(), 'profiles', name);
  const env = {
    HOME: path.join(base, 'home'),
    XDG_CONFIG_HOME: path.join(base, 'config'),
    XDG_DATA_HOME: path.join(base, 'data'),
    XDG_CACHE_HOME: path.join(base, 'cache'),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true });
  return env;
}

export function logDir() {
  const dir = path.join(harnessRoot(), 'logs');
  mkdirSync(dir, { recursive: true });
  return dir;
}

// Saves a file next to the harness logs (kept when a run fails); returns its path.
export function keepArtifact(name, data) {
  const file = path.join(logDir(), name);
  writeFileSync(file, data);
  return file;
}

// A started child with its output kept (the tail goes into failure messages) and its end
// observable.
// Each child leads its own process group, so what it starts (WebKit's web and network
// processes, the app a driver launched) can be ended with it even after it is gone.
const liveGroups = new Set();
process.on('exit', () => {
  for (const pgid of liveGroups) {
    try {
      process.kill(-pgid, 'SIGKILL');
    } catch {
      // The group has ended already.
    }
  }
});

function groupAlive(pgid) {
  return procTable().some((p) => p.pgid === pgid && p.state !== 'Z');
}

// The test file this process runs ("foundation.test"), to name its log files.
const testFileName = path.basename(process.argv[1] ?? 'node', '.mjs');

// The whole output of a program under test goes to a file in the harness logs as it comes, so
// a failed run keeps all of it, even when the test process is stopped half way (a time-out).
function openLog(name, pid) {
  try {
    return openSync(path.join(logDir(), `${testFileName}.${name}-${pid}.log`), 'a');
  } catch {
    return null;
  }
}

class Child {
  // `log`: also write the output to a file in logDir().
  constructor(name, cmd, args, env, { log = false } = {}) {
    this.name = name;
    this.startedAt = Date.now();
    this.startedHr = process.hrtime.bigint();
    this.proc = spawn(cmd, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    this.pid = this.proc.pid;
    if (this.pid) liveGroups.add(this.pid);
    this.logFd = log && this.pid ? openLog(name, this.pid) : null;
    this.output = ''; // stdout and stderr as they came
    this.stdout = '';
    const keep = (chunk, isStdout) => {
      const text = chunk.toString();
      this.output += text;
      if (this.output.length > 200_000) this.output = this.output.slice(-100_000);
      if (isStdout && this.stdout.length < 1_000_000) this.stdout += text;
      if (this.logFd !== null) {
        try {
          writeSync(this.logFd, chunk);
        } catch {
          // The log is kept as far as it can be; a failed write must not end the run.
        }
      }
    };
    this.proc.stdout.on('data', (c) => keep(c, true));
    this.proc.stderr.on('data', (c) => keep(c, false));
    this.exit = null;
    const closeLog = () => {
      if (this.logFd === null) return;
      try {
        writeSync(this.logFd, `\n[${this.name} pid ${this.pid} ended: ${JSON.stringify(this.exit)}]\n`);
        closeSync(this.logFd);
      } catch {
        // The log is kept as far as it can be; a failed write must not end the run.
      }
      this.logFd = null;
    };
    // The log closes once the output pipes do: after the process's own end, since its helpers
    // (WebKit's processes) may hold them a little longer.
    this.proc.once('close', closeLog);
    // 'exit' may come before the last of the output has been read: whoever reads `stdout` as
    // the whole of it waits for `closed` (both pipes at their end) as well.
    this.closed = new Promise((resolve) => {
      this.proc.once('close', () => resolve(true));
      this.proc.once('error', () => resolve(true));
    });
    this.exited = new Promise((resolve) => {
      this.proc.once('exit', (code, signal) => {
        this.exit = { code, signal };
        resolve(this.exit);
      });
      this.proc.once('error', (err) => {
        this.output += `\nspawn error: ${err.message}`;
        this.exit = { code: null, signal: null, error: err };
        closeLog();
        resolve(this.exit);
      });
    });
  }

  get running() {
    return this.exit === null;
  }

  // Resolves with {code, signal}; rejects after timeoutMs.
  // The error of a time-out says where the process is: its last output and its threads.
  async waitForExit(timeoutMs = 10_000, { report = false } = {}) {
    let timer;
    const timedOut = Symbol('timed out');
    const timeout = new Promise((resolve) => {
      timer = setTimeout(() => resolve(timedOut), timeoutMs);
    });
    try {
      const exit = await Promise.race([this.exited, timeout]);
      if (exit !== timedOut) return exit;
    } finally {
      clearTimeout(timer);
    }
    let message = `${this.name} (pid ${this.pid}) still running after ${timeoutMs} ms`;
    if (report) message += `; its last output:\n${this.tail(15)}\n${await processReport(this.pid)}`;
    throw new Error(message);
  }

  tail(lines = 40) {
    return this.output.split('\n').slice(-lines).join('\n');
  }

  // TERM, then KILL after graceMs; then whatever is left of its process group.
  async stop(graceMs = 3_000) {
    let exit = this.exit;
    if (this.running) {
      try {
        this.proc.kill('SIGTERM');
      } catch {
        // The process has ended already.
      }
      try {
        exit = await this.waitForExit(graceMs);
      } catch {
        try {
          this.proc.kill('SIGKILL');
        } catch {
          // The process has ended already.
        }
        exit = await this.exited;
      }
    }
    await this.stopGroup(graceMs);
    return exit;
  }

  // Helpers of a process that ended on its own leave by themselves, given a moment.
  async stopGroup(graceMs = 3_000) {
    const pgid = this.pid;
    if (!pgid) return;
    const deadline = Date.now() + graceMs;
    while (groupAlive(pgid) && Date.now() < deadline) await sleep(50);
    if (groupAlive(pgid)) {
      try {
        process.kill(-pgid, 'SIGTERM');
      } catch {
        // The group has ended already.
      }
      await sleep(200);
      if (groupAlive(pgid)) {
        try {
          process.kill(-pgid, 'SIGKILL');
        } catch {
          // The group has ended already.
        }
      }
    }
    liveGroups.delete(pgid);
  }
}

// Where a process that should have ended is: one line per thread with its name, state, kernel
// wait and, if gdb is there, the functions on its stack (innermost first); identical threads
// share a line. Kept short: it goes into a test's error message.
export async function processReport(pid) {
  const threads = new Map();
  try {
    for (const tid of readdirSync(`/proc/${pid}/task`)) {
      const read = (f) => {
        try {
          return readFileSync(`/proc/${pid}/task/${tid}/${f}`, 'utf8').trim();
        } catch {
          return '?';
        }
      };
      const stat = read('stat');
      threads.set(tid, { name: read('comm'), state: stat.slice(stat.lastIndexOf(')') + 2)[0], wait: read('wchan'), frames: [] });
    }
  } catch (err) {
    return `  (no threads to show: ${err.message})`;
  }
  let note = '';
  const gdb = new Child('gdb', 'gdb', ['-p', String(pid), '-batch', '-nx', '-ex', 'thread apply all bt 10'], childEnv());
  try {
    await gdb.waitForExit(20_000);
    await gdb.closed;
    let current = null;
    for (const line of gdb.stdout.split('\n')) {
      const head = line.match(/^Thread \d+ .*\(LWP (\d+)\)/);
      if (head) current = threads.get(head[1]) ?? null;
      const frame = line.match(/^#\d+\s+(?:0x[0-9a-f]+ in )?([^\s(]+)/);
      // The C library's waiting and thread-start frames and unnamed ones say nothing.
      if (frame && current && !/^(0x|__|start_thread$|clone3?$|syscall$)/.test(frame[1])) {
        current.frames.push(frame[1].replace(/<.*$/, '<...>').slice(0, 80));
      }
    }
  } catch (err) {
    await gdb.stop(500);
    note = `  (no stacks: ${err.message})`;
  }
  if (gdb.exit?.error) note = '  (no stacks: gdb is not installed)';
  const lines = new Map();
  for (const [tid, t] of threads) {
    // Numbered workers (llvmpipe-0, llvmpipe-1, ...) that wait alike share a line.
    const text = `${t.name.replace(/-\d+$/, '-N')} [${t.state} ${t.wait}]: ${t.frames.join(' < ') || '?'}`;
    lines.set(text, [...(lines.get(text) ?? []), tid]);
  }
  const out = [...lines].map(([text, tids]) => `  ${tids.length > 1 ? `${tids.length} threads` : `thread ${tids[0]}`} ${text}`);
  return [...out, note].filter(Boolean).join('\n').slice(0, 12_000);
}

// Processes by parent, from /proc (children of processes we started; nothing else is touched).
function procTable() {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out.push({ pid: Number(name), ppid: Number(rest[1]), pgid: Number(rest[2]), state: rest[0] });
    } catch {
      // The process ended while the list was read.
    }
  }
  return out;
}

export function childPids(ppid) {
  return procTable()
    .filter((p) => p.ppid === ppid && p.state !== 'Z')
    .map((p) => p.pid);
}

export function descendantPids(pid) {
  const table = procTable();
  const out = [];
  const walk = (parent) => {
    for (const p of table) {
      if (p.ppid === parent && p.state !== 'Z') {
        out.push(p.pid);
        walk(p.pid);
      }
    }
  };
  walk(pid);
  return out;
}

export function pidAlive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

export function exeOf(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
}

export async function waitForPidGone(pid, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  while (pidAlive(pid)) {
    if (Date.now() > deadline) throw new Error(`pid ${pid} still alive after ${timeoutMs} ms`);
    await sleep(25);
  }
}

// The environment every app and driver gets: the harness's, plus the test's overrides. No
// stray session bus and no accessibility bus for a process started outside dbus-run-session.
function childEnv(extra = {}) {
  const env = { ...process.env, ...extra };
  if (!env.DBUS_SESSION_BUS_ADDRESS) env.DBUS_SESSION_BUS_ADDRESS = 'disabled:';
  // The accessibility bus is of no use to the tests and only adds start-up time and noise.
  env.NO_AT_BRIDGE ??= '1';
  for (const [k, v] of Object.entries(env)) if (v === undefined) delete env[k];
  return env;
}

// Starts tavelin directly (we are its parent, so its exit status is ours to read), with the
// inspector server that WebKitWebDriver's --target mode attaches to.
export async function launchApp({ env = {}, args = [], bin = TAVELIN_BIN, timeoutMs = 15_000 } = {}) {
  if (!bin) throw new Error('TAVELIN_BIN is not set');
  const inspectorPort = await freePort();
  const app = new Child('tavelin', bin, ['--automation', ...args], childEnv({ ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` }), { log: true });
  app.inspectorPort = inspectorPort;
  try {
    await Promise.race([
      waitForPort(inspectorPort, timeoutMs),
      app.exited.then((e) => {
        throw new Error(`tavelin exited during start-up (${JSON.stringify(e)}):\n${app.tail()}`);
      }),
    ]);
  } catch (err) {
    await app.stop();
    throw err;
  }
  return app;
}

export async function startDriver({ env = {}, target = null, timeoutMs = 10_000 } = {}) {
  const port = await freePort();
  const args = [`--port=${port}`, '--host=127.0.0.1'];
  if (target) args.push(`--target=${target}`);
  const driver = new Child('WebKitWebDriver', DRIVER_BIN, args, childEnv(env), { log: true });
  driver.port = port;
  driver.url = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (!driver.running) throw new Error(`WebKitWebDriver exited: ${JSON.stringify(driver.exit)}\n${driver.tail()}`);
    try {
      const res = await fetch(`${driver.url}/status`, { signal: AbortSignal.timeout(1_000) });
      const body = await res.json();
      if (body?.value?.ready !== false) break;
    } catch {
      // Not answering yet: asked again until the deadline.
    }
    if (Date.now() > deadline) {
      await driver.stop();
      throw new Error(`WebKitWebDriver not ready after ${timeoutMs} ms\n${driver.tail()}`);
    }
    await sleep(25);
  }
  return driver;
}

// ---------------------------------------------------------------------------------------------
// WebDriver protocol

async function wdRequest(base, method, urlPath, body, timeoutMs = DEFAULT_TIMEOUT) {
  const url = base + urlPath;
  let res;
  try {
    res = await fetch(url, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (err) {
    const why = err?.name === 'TimeoutError' ? `no answer within ${timeoutMs} ms` : err.message;
    throw new WebDriverError(method, urlPath, 0, 'client', why);
  }
  const text = await res.text();
  let json;
  try {
    json = text ? JSON.parse(text) : {};
  } catch {
    throw new WebDriverError(method, urlPath, res.status, 'unreadable', text.slice(0, 300));
  }
  if (!res.ok) {
    const v = json?.value ?? {};
    throw new WebDriverError(method, urlPath, res.status, v.error ?? 'unknown', v.message ?? text.slice(0, 300), v.data);
  }
  return json.value;
}

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// Page-side wrapper of one bridge call: resolves to {ok, value} or {ok: false, error, errorType}.
const INVOKE_SCRIPT = `
const [cmd, args] = arguments;
const host = window.__TAVELIN__;
if (!host) return { ok: false, error: 'window.__TAVELIN__ is missing', errorType: 'missing' };
return host.invoke(cmd, args).then(
  (v) => ({ ok: true, value: v === undefined ? null : v }),
  (e) => ({ ok: false, error: typeof e === 'string' ? e : String((e && e.message) || e), errorType: typeof e }),
);`;

export class Session {
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
    this.deleted = false;
    // The driver's default script time-out.
    this.scriptTimeoutMs = 30_000;
  }

  // Driver-launched: WebKitWebDriver starts `binary` with `args` and the driver's environment.
  static async create(driver, { binary = TAVELIN_BIN, args = ['--automation'], attach = false, timeoutMs = 30_000 } = {}) {
    const caps = attach ? { capabilities: { alwaysMatch: {} } } : { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } } };
    const value = await wdRequest(driver.url, 'POST', '/session', caps, timeoutMs);
    return new Session(driver, value.sessionId, value.capabilities);
  }

  request(method, p, body, timeoutMs) {
    return wdRequest(this.driver.url, method, `/session/${this.id}${p}`, body, timeoutMs);
  }

  executeSync(script, args = [], timeoutMs) {
    return this.request('POST', '/execute/sync', { script, args }, timeoutMs);
  }

  // The script gets a callback as its last argument. The driver ends a script after the
  // session's script time-out (30 s unless set), so a longer wait sets it first.
  async executeAsync(script, args = [], timeoutMs) {
    if (timeoutMs !== undefined && timeoutMs !== this.scriptTimeoutMs) {
      await this.request('POST', '/timeouts', { script: timeoutMs });
      this.scriptTimeoutMs = timeoutMs;
    }
    // The driver's own time-out comes first and says what timed out.
    return this.request('POST', '/execute/async', { script, args }, timeoutMs === undefined ? undefined : timeoutMs + 5_000);
  }

  invoke(cmd, args = {}, timeoutMs) {
    return this.executeSync(INVOKE_SCRIPT, [cmd, args], timeoutMs);
  }

  // Starts a call without waiting for its reply (for commands that end the process or close
  // the calling window). The call starts just after the script has answered; if the program
  // is gone before the driver could reply, that is not an error here.
  async invokeNoWait(cmd, args = {}) {
    try {
      return await this.executeSync('const [c, a] = arguments; setTimeout(() => window.__TAVELIN__.invoke(c, a).catch(() => {}), 20); return true;', [cmd, args]);
    } catch (err) {
      if (err instanceof WebDriverError) return false;
      throw err;
    }
  }

  label() {
    return this.executeSync('return window.__TAVELIN__ ? window.__TAVELIN__.label : null;');
  }

  handles() {
    return this.request('GET', '/window/handles');
  }
  // Makes the frame element `el` of the current document the browsing context that scripts and
  // finds run in; `switchToParentFrame` goes one up, `switchToTopFrame` back to the window's page.
  switchToFrame(el) {
    return this.request('POST', '/frame', { id: { [ELEMENT]: el } });
  }
  switchToParentFrame() {
    return this.request('POST', '/frame/parent', {});
  }
  switchToTopFrame() {
    return this.request('POST', '/frame', { id: null });
  }
  currentHandle() {
    return this.request('GET', '/window');
  }
  switchTo(handle) {
    return this.request('POST', '/window', { handle });
  }
  closeWindow() {
    return this.request('DELETE', '/window');
  }
  title() {
    return this.request('GET', '/title');
  }
  url() {
    return this.request('GET', '/url');
  }
  navigate(url) {
    return this.request('POST', '/url', { url });
  }
  windowRect() {
    return this.request('GET', '/window/rect');
  }
  async screenshot(timeoutMs = 10_000) {
    return Buffer.from(await this.request('GET', '/screenshot', undefined, timeoutMs), 'base64');
  }

  async find(css) {
    const v = await this.request('POST', '/element', { using: 'css selector', value: css });
    return v[ELEMENT];
  }
  async findAll(css) {
    const v = await this.request('POST', '/elements', { using: 'css selector', value: css });
    return v.map((e) => e[ELEMENT]);
  }
  // Polls until the element exists.
  async waitFor(css, timeoutMs = 10_000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        return await this.find(css);
      } catch (err) {
        if (!(err instanceof WebDriverError) || err.error !== 'no such element' || Date.now() > deadline) throw err;
      }
      await sleep(50);
    }
  }
  text(el) {
    return this.request('GET', `/element/${el}/text`);
  }
  // An element that is there but cannot take the click yet (still being scrolled to, under a
  // dialog that is closing, on a loaded machine) is tried again for a few seconds; any other
  // error, or one that lasts, fails the click.
  async click(el, timeoutMs = 5_000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        return await this.request('POST', `/element/${el}/click`, {});
      } catch (err) {
        const notYet = err instanceof WebDriverError && (err.error === 'element not interactable' || err.error === 'element click intercepted');
        if (!notYet || Date.now() > deadline) throw err;
      }
      await sleep(100);
    }
  }
  // Types `text` into the element (focusing it first).
  type(el, text) {
    return this.request('POST', `/element/${el}/value`, { text });
  }
  attribute(el, name) {
    return this.request('GET', `/element/${el}/attribute/${encodeURIComponent(name)}`);
  }
  elementRect(el) {
    return this.request('GET', `/element/${el}/rect`);
  }

  // Finds the window whose page reports `label` (window.__TAVELIN__.label); polls, because
  // windows the program opens by itself appear a little later. Leaves it current.
  async switchToLabel(label, timeoutMs = 10_000) {
    const match = typeof label === 'function' ? label : (l) => l === label;
    const deadline = Date.now() + timeoutMs;
    let seen;
    let lastError = null;
    for (;;) {
      seen = [];
      for (const h of await this.handles()) {
        try {
          await this.switchTo(h);
          const l = await this.label();
          seen.push(l);
          if (match(l)) return h;
        } catch (err) {
          // A window may close between listing and switching, or while its page answers (the
          // driver then cannot read the script's result); the next round no longer lists it.
          if (!(err instanceof WebDriverError)) throw err;
          lastError = err;
        }
      }
      if (Date.now() > deadline) {
        const why = lastError ? `; last error: ${lastError.message}` : '';
        throw new Error(`no window labelled ${label} (saw ${JSON.stringify(seen)})${why}`);
      }
      await sleep(100);
    }
  }

  // label -> handle of every window the session sees.
  async windowsByLabel() {
    const out = {};
    for (const h of await this.handles()) {
      try {
        await this.switchTo(h);
        out[await this.label()] = h;
      } catch (err) {
        // A window that is closing is left out (see switchToLabel).
        if (!(err instanceof WebDriverError)) throw err;
      }
    }
    return out;
  }

  async delete(timeoutMs = 10_000) {
    if (this.deleted) return;
    this.deleted = true;
    await wdRequest(this.driver.url, 'DELETE', `/session/${this.id}`, undefined, timeoutMs);
  }
}

// ---------------------------------------------------------------------------------------------
// One running program under a driver, the usual shape of a test.
//
// mode "attach" (default): we start tavelin ourselves, so its exit status is observable; the
// driver attaches to its inspector server. mode "driver": WebKitWebDriver starts it from the
// session's capabilities (the app is then the driver's child).

// The driver attaches once the overlay's and the dashboard's first pages have come in. An
// automation session that starts while the two windows make their first loads in their shared
// web process was dropped by the driver now and then ("invalid session id" at the first
// command); after the loads it was not. A page that does not come in is left to the test to
// find: after timeoutMs the driver attaches all the same.
async function pagesCommitted(app, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  const committed = (label) => app.output.includes(`page load window=${label} event=committed`);
  while (app.running && Date.now() < deadline && !(committed('main') && committed('dashboard'))) await sleep(25);
}

// bin: another copy of the program to start (attach mode only).
export async function startTavelin({ env = {}, args = [], mode = 'attach', profile, bin = TAVELIN_BIN } = {}) {
  const fullEnv = { ...(profile ? profileEnv(profile) : {}), ...env };
  const run = { app: null, driver: null, session: null, env: fullEnv, mode };
  run.stop = async () => {
    const errors = [];
    if (run.session) await run.session.delete().catch((e) => errors.push(e));
    if (run.app) await run.app.stop().catch((e) => errors.push(e));
    if (run.driver) await run.driver.stop().catch((e) => errors.push(e));
    return errors;
  };
  try {
    if (mode === 'attach') {
      // The program says, at debug level, when each window's page has come in.
      const log = fullEnv.TAVELIN_LOG ? `${fullEnv.TAVELIN_LOG},shell::gtk=debug` : 'info,shell::gtk=debug';
      run.app = await launchApp({ env: { ...fullEnv, TAVELIN_LOG: log }, args, bin });
      await pagesCommitted(run.app);
      run.driver = await startDriver({ env: fullEnv, target: `127.0.0.1:${run.app.inspectorPort}` });
      run.session = await Session.create(run.driver, { attach: true });
    } else {
      run.driver = await startDriver({ env: fullEnv });
      run.startedAt = Date.now();
      run.session = await Session.create(run.driver, { args: ['--automation', ...args] });
      run.appPid = childPids(run.driver.pid).find((pid) => exeOf(pid) === TAVELIN_BIN) ?? null;
    }
  } catch (err) {
    const detail = [run.app && `app output:\n${run.app.tail()}`, run.driver && `driver output:\n${run.driver.tail()}`].filter(Boolean).join('\n');
    await run.stop();
    err.message += detail ? `\n${detail}` : '';
    throw err;
  }
  return run;
}

// ---------------------------------------------------------------------------------------------
// X11 tools

// Runs an X tool to its end and returns all it printed. Its exit alone is not enough: the
// output may still be in the pipe then, and a caller would read it short or empty.
export async function xtool(cmd, args, { timeoutMs = 5_000, env = {} } = {}) {
  const child = new Child(cmd, cmd, args, childEnv(env));
  const startedAt = Date.now();
  const exit = await child.waitForExit(timeoutMs).catch(async (err) => {
    await child.stop(500);
    throw err;
  });
  let timer;
  const closed = await Promise.race([
    child.closed,
    new Promise((resolve) => {
      timer = setTimeout(() => resolve(false), Math.max(timeoutMs - (Date.now() - startedAt), 1_000));
    }),
  ]);
  clearTimeout(timer);
  const what = `${cmd} ${args.join(' ')}`;
  if (exit.code !== 0) throw new Error(`${what} failed (${JSON.stringify(exit)}): ${child.tail(10)}`);
  if (!closed) throw new Error(`${what} exited, but its output stayed open (something it started holds it)`);
  return child.stdout;
}

export const xprop = (args, opts) => xtool('xprop', args, opts);
export const xdotool = (args, opts) => xtool('xdotool', args, opts);
export const xwininfo = (args, opts) => xtool('xwininfo', args, opts);

// X11 windows of a process (by _NET_WM_PID), as decimal ids.
export async function windowsOfPid(pid) {
  // xdotool exits 1 when nothing matches.
  const out = await xdotool(['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '.*']).catch(() => '');
  return out.split('\n').filter((l) => /^\d+$/.test(l));
}

// Geometry of an X window from xwininfo: {x, y, width, height, mapState}.
export async function windowGeometry(id) {
  if (!/^(\d+|0x[0-9a-f]+)$/i.test(String(id))) throw new Error(`not a window id: ${id}`);
  const out = await xwininfo(['-id', String(id)]);
  const num = (re) => Number(out.match(re)?.[1]);
  return {
    x: num(/Absolute upper-left X:\s+(-?\d+)/),
    y: num(/Absolute upper-left Y:\s+(-?\d+)/),
    width: num(/Width:\s+(\d+)/),
    height: num(/Height:\s+(\d+)/),
    mapState: out.match(/Map State:\s+(\w+)/)?.[1] ?? null,
  };
}
