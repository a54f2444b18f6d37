// The bare WebKitGTK program (bare_program.cpp) as the shell benchmarks start it: in the
// environment the end-to-end harness gives the program (the same profile folders, no session bus
// for the accessibility bridge, WebKit's inspector server on), so both pay the same set-up.
import { execFileSync, spawn } from 'node:child_process';
import { closeSync, constants, mkdtempSync, openSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freePort, profileEnv } from '../../tests/e2e/lib/webdriver.mjs';

export const BARE_BIN = process.env.BENCH_BARE_PROGRAM ?? '';

// A named pipe for a program's collection requests, and the request itself: one write (refused
// at once when nobody has the pipe open to read, instead of waiting for a reader).
export function collectionPipe() {
  const dir = mkdtempSync(join(tmpdir(), 'bench-collect-'));
  const path = join(dir, 'requests');
  execFileSync('mkfifo', ['-m', '600', path]);
  return {
    path,
    request() {
      const fd = openSync(path, constants.O_WRONLY | constants.O_NONBLOCK);
      try {
        writeSync(fd, 'collect\n');
      } finally {
        closeSync(fd);
      }
    },
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// Starts the bare program with `windows` windows on the profile `profile`; resolves once it runs.
// `frames` fills with each window's first frame: { window, at (ms since the epoch), sinceNavigation }.
// `extensions`: the folder of the shell's collector extension, for `collect()`.
export async function startBare({ windows = 1, profile = 'bench-bare', extensions = '' } = {}) {
  if (!BARE_BIN) throw new Error('BENCH_BARE_PROGRAM is not set (run through bench/shell/run.sh)');
  const env = { ...process.env, ...profileEnv(profile), WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${await freePort()}` };
  env.DBUS_SESSION_BUS_ADDRESS ||= 'disabled:';
  env.NO_AT_BRIDGE ??= '1';
  const startedAt = Date.now();
  const pipe = extensions ? collectionPipe() : null;
  const args = ['--windows', String(windows), ...(pipe ? ['--extensions', extensions, '--collect', pipe.path] : [])];
  const child = spawn(BARE_BIN, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  const frames = [];
  let collected = 0;
  let out = '';
  let err = '';
  const waiters = new Set();
  child.stdout.on('data', (d) => {
    out += d;
    let nl;
    while ((nl = out.indexOf('\n')) >= 0) {
      const line = out.slice(0, nl);
      out = out.slice(nl + 1);
      const m = /^first-frame window=(\d+) at=([\d.]+) since-navigation=([\d.]+)$/.exec(line);
      if (m) frames.push({ window: Number(m[1]), at: Number(m[2]), sinceNavigation: Number(m[3]) });
      if (/^collected window=\d+$/.test(line)) collected++;
      else if (line.startsWith('not collected')) err = (err + line + '\n').slice(-4000);
      for (const w of waiters) w();
    }
  });
  child.stderr.on('data', (d) => {
    err = (err + d).slice(-4000);
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  exited.then(() => {
    for (const w of waiters) w();
  });
  let gone = false;
  exited.then(() => (gone = true));

  return {
    pid: child.pid,
    startedAt,
    frames,
    // Resolves when every window has drawn its first frame.
    async firstFrames(timeoutMs = 20_000) {
      const deadline = Date.now() + timeoutMs;
      while (frames.length < windows) {
        if (gone) throw new Error(`bare_program exited before its first frames:\n${err}`);
        if (Date.now() > deadline) throw new Error(`bare_program drew ${frames.length}/${windows} first frames in ${timeoutMs} ms:\n${err}`);
        await new Promise((resolve) => {
          const t = setTimeout(resolve, 100);
          waiters.add(() => {
            clearTimeout(t);
            resolve();
          });
        });
        waiters.clear();
      }
      return frames;
    },
    // Has every window's web process collect its JavaScript garbage (started with `extensions`);
    // resolves once each has.
    async collect(timeoutMs = 20_000) {
      if (!pipe) throw new Error('bare_program was started without the collector extension');
      const want = collected + windows;
      pipe.request();
      const deadline = Date.now() + timeoutMs;
      while (collected < want) {
        if (gone || Date.now() > deadline) throw new Error(`bare_program did not collect its garbage:\n${err}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    // Ends it and the web processes it started (its process group).
    async stop() {
      if (!gone) {
        try {
          process.kill(-child.pid, 'SIGTERM');
        } catch {
          // The group has ended already.
        }
        const timer = setTimeout(() => {
          try {
            process.kill(-child.pid, 'SIGKILL');
          } catch {
            // The group has ended already.
          }
        }, 3_000);
        await exited;
        clearTimeout(timer);
      }
      // WebKit's helpers end with the program; make sure of it.
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // The group has ended already.
      }
      pipe?.remove();
    },
  };
}
