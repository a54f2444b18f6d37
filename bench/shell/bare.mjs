// The bare WebKitGTK program (bare_program.cpp) as the shell benchmarks start it: in the
// environment the end-to-end harness gives the program (the same profile folders, no session bus
// for the accessibility bridge, WebKit's inspector server on), so both pay the same set-up.
import { spawn } from 'node:child_process';
import { freePort, profileEnv } from '../../tests/e2e/lib/webdriver.mjs';

export const BARE_BIN = process.env.BENCH_BARE_PROGRAM ?? '';

// Starts the bare program with `windows` windows on the profile `profile`; resolves once it runs.
// `frames` fills with each window's first frame: { window, at (ms since the epoch), sinceNavigation }.
export async function startBare({ windows = 1, profile = 'bench-bare' } = {}) {
  if (!BARE_BIN) throw new Error('BENCH_BARE_PROGRAM is not set (run through bench/shell/run.sh)');
  const env = { ...process.env, ...profileEnv(profile), WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${await freePort()}` };
  env.DBUS_SESSION_BUS_ADDRESS ||= 'disabled:';
  env.NO_AT_BRIDGE ??= '1';
  const startedAt = Date.now();
  const child = spawn(BARE_BIN, ['--windows', String(windows)], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  const frames = [];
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
    },
  };
}
