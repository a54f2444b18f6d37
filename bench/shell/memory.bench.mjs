// Memory of the real program beside the bare WebKitGTK program (bare_program.cpp), in one run.
// The program runs signed in (against the local server) and past onboarding, so the dashboard
// shows its frame and the overlay its bar, as they do every day:
// - idle: both windows open, nothing attached to the program;
// - listening: the same after its shortcut started listening (to the silent virtual speaker);
// - a burst of page calls from both windows (a WebDriver session attached for it): right after
//   it, and once quiet again (what is given back).
// The bare program shows two windows of the same shapes in one web process, as the program does
// (and, for reference, one). The programs are measured one after the other, never side by side.
// Each state is read twice: as it is, and after every web process of the program collected its
// JavaScript garbage (the shell's collector extension, loaded in both programs): a page at rest
// allocates too little for its collector to run, so the first reading holds what the pages still
// use and what they dropped since their last collection; the second only what they use.
// Each figure is summed over the program and every process it started (WebKit's web and network
// processes), in MB:
// - RSS: the resident pages, shared ones counted in full in every process that maps them;
// - PSS: each shared page split among all the processes on the machine that map it, so it falls
//   while other programs map the same libraries (a bare program's PSS fell from 257 to 188 MB
//   while other WebKit programs ran): compare it only within one run;
// - private dirty: pages the processes wrote that no other process maps (their heaps and
//   written data), which other programs do not change. (Private clean pages, mostly libraries
//   no other process happens to map, do depend on them.)
//   bench/shell/run.sh [BUILD_DIR]          (starts the virtual display, then this script)
// Environment: TAVELIN_BIN, BENCH_BARE_PROGRAM and BENCH_WEB_EXTENSIONS (the collector
// extension's folder; set by the harnesses), BENCH_MEMORY_CALLS
// (default 9000), BENCH_MEMORY_SETTLE_MS (default 10000: the quiet time before a quiet reading
// starts), BENCH_MEMORY_MAX_WAIT_MS (default 60000: how long a quiet reading may wait to be
// steady).
//
// The burst is a fixed, seeded mix of what pages send and what a careless page could: small
// calls, objects of up to 5,000 keys, strings of up to 256 KB, nested arrays, byte arrays as
// Uint8Array and as numbers, unknown commands and wrong arguments, event listens and unlistens.
// It runs from both windows at once, a few hundred calls in flight at a time.
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { signIn } from '../../tests/e2e/lib/signIn.mjs';
import { Session, TAVELIN_BIN, descendantPids, launchApp, profileEnv, startDriver, startTavelin, xdotool } from '../../tests/e2e/lib/webdriver.mjs';
import { setTimeout as sleep } from 'node:timers/promises';
import { existsSync, readFileSync, readlinkSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { collectionPipe, startBare } from './bare.mjs';

const CALLS = Number(process.env.BENCH_MEMORY_CALLS ?? 9000);
const SETTLE_MS = Number(process.env.BENCH_MEMORY_SETTLE_MS ?? 10000);
const MAX_WAIT_MS = Number(process.env.BENCH_MEMORY_MAX_WAIT_MS ?? 60000);
const EXTENSIONS = process.env.BENCH_WEB_EXTENSIONS ?? (process.env.TAVELIN_E2E_BUILD ? join(process.env.TAVELIN_E2E_BUILD, 'src/shell/web-extensions') : '');
const METRICS = ['rss', 'pss', 'privateDirty'];
const METRIC_NAMES = { rss: 'RSS', pss: 'PSS', privateDirty: 'private dirty' };

if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/shell/run.sh)');
  process.exit(2);
}
if (!EXTENSIONS || !existsSync(EXTENSIONS)) {
  console.error(`the collector extension's folder ${EXTENSIONS || '(BENCH_WEB_EXTENSIONS)'} is not built`);
  process.exit(2);
}

// RSS, PSS and private dirty pages of one process, in kB.
const memoryKb = (pid) => {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
    return { rss: field('Rss'), pss: field('Pss'), privateDirty: field('Private_Dirty') };
  } catch {
    return { rss: 0, pss: 0, privateDirty: 0 }; // the process ended meanwhile
  }
};
const exeName = (pid) => {
  try {
    return basename(readlinkSync(`/proc/${pid}/exe`));
  } catch {
    return `pid ${pid}`;
  }
};

// The figures by process kind and in all, in MB: one look.
function look(rootPid, rootName) {
  const parts = new Map();
  const total = { rss: 0, pss: 0, privateDirty: 0 };
  for (const pid of [rootPid, ...descendantPids(rootPid)]) {
    const name = pid === rootPid ? rootName : exeName(pid);
    const entry = parts.get(name) ?? { count: 0, rss: 0, pss: 0, privateDirty: 0 };
    const m = memoryKb(pid);
    entry.count++;
    for (const k of METRICS) {
      entry[k] += m[k] / 1024;
      total[k] += m[k] / 1024;
    }
    parts.set(name, entry);
  }
  return { ...total, parts };
}

// A quiet reading: a look every second until the last five lie within 3 % of each other in every
// figure (a garbage collection or a cache flush in a web process moves a single look by tens of
// MB), at most BENCH_MEMORY_MAX_WAIT_MS; then each figure's median over those five.
async function reading(rootPid, rootName) {
  await sleep(SETTLE_MS);
  const deadline = Date.now() + MAX_WAIT_MS;
  const looks = [];
  for (;;) {
    looks.push(look(rootPid, rootName));
    const last = looks.slice(-5);
    const within = (k) => {
      const xs = last.map((l) => l[k]);
      return Math.max(...xs) <= Math.min(...xs) * 1.03;
    };
    const steady = last.length === 5 && METRICS.every(within);
    if (steady || Date.now() > deadline) {
      const mid = (k) => [...last].sort((a, b) => a[k] - b[k])[last.length >> 1];
      const out = { steady, parts: mid('pss').parts };
      for (const k of METRICS) out[k] = mid(k)[k];
      return out;
    }
    await sleep(1000);
  }
}

const mb = (v) => `${v.toFixed(1).padStart(7)} MB`;
const detail = (r) =>
  [...r.parts.entries()].map(([k, e]) => `${k}${e.count > 1 ? ` x${e.count}` : ''} ${e.rss.toFixed(0)}/${e.pss.toFixed(0)}/${e.privateDirty.toFixed(0)}`).join(', ');

function show(name, r, base) {
  const figures = METRICS.map((k) => {
    const ratio = base ? ` (${(r[k] / base[k]).toFixed(2)}x)` : '';
    return `${METRIC_NAMES[k]} ${mb(r[k])}${ratio.padEnd(9)}`;
  }).join('  ');
  console.log(`${name.padEnd(34)} ${figures}${r.steady === false ? '  [still moving]' : ''}`);
  console.log(`${''.padEnd(34)} RSS/PSS/private dirty by process: ${detail(r)}`);
}

// Defines window.__burst(calls, seed, path), a promise of { answered, failed }.
const BURST = `
window.__burst = (calls, seed, path) => {
const host = window.__TAVELIN__;
let s = seed >>> 0;
const rand = (n) => { s = (s * 1664525 + 1013904223) >>> 0; return s % n; };
const object = (keys) => { const o = {}; for (let i = 0; i < keys; i++) o['k' + i] = i; return o; };
const nested = (depth) => { let v = 1; for (let i = 0; i < depth; i++) v = [v]; return v; };
const kinds = [
  () => host.invoke('get_app_version'),
  () => host.invoke('get_app_version', { o: object(rand(5000)) }),
  () => host.invoke('get_app_version', { text: 'x'.repeat(rand(256 * 1024)) }),
  () => host.invoke('get_app_version', { deep: nested(rand(100)) }),
  () => host.invoke('write_file_bytes', { path, contents: new Uint8Array(rand(1 << 20)).fill(7) }),
  () => host.invoke('write_file_bytes', { path, contents: Array.from({ length: rand(64 * 1024) }, (_, i) => i & 255) }),
  () => host.invoke('no_such_command_' + rand(100), { a: rand(10) }),
  () => host.invoke('set_window_size', { width: 'wide', height: -1 }),
  () => host.invoke('plugin:event|listen', { event: 'bench-' + rand(50), handler: rand(1000) })
          .then((id) => host.invoke('plugin:event|unlisten', { event: 'bench', eventId: id })),
];
return (async () => {
  let failed = 0, answered = 0;
  const inFlight = 200;
  let next = 0;
  const worker = async () => {
    while (next < calls) {
      next++;
      try { await kinds[rand(kinds.length)](); } catch { failed++; }
      answered++;
    }
  };
  await Promise.all(Array.from({ length: inFlight }, worker));
  return { answered, failed };
})();
};
return true;`;

// A state's two readings: as it is, and after a collection of the pages' garbage.
async function readings(pid, name, collect) {
  const held = await reading(pid, name);
  const heap = await collect();
  return { held, heap, collected: await reading(pid, name) };
}

async function bareReading(windows) {
  const bare = await startBare({ windows, profile: `bench-memory-bare-${windows}`, extensions: EXTENSIONS });
  try {
    await bare.firstFrames();
    return await readings(bare.pid, 'bare_program', () => bare.collect());
  } finally {
    await bare.stop();
  }
}

// Has the program's web processes collect their JavaScript garbage (a request on `pipe`, which
// the program reads under automation, with the collector extension loaded); the returned
// function resolves once every window's page answered.
function collector(app, pipe, windows) {
  let answered = 0;
  let refused = '';
  let tail = '';
  let heap = null;
  const onData = (chunk) => {
    const lines = (tail + chunk).split('\n');
    tail = lines.pop();
    for (const l of lines) {
      if (l.includes('javascript garbage collected')) {
        answered++;
        // The windows share one web process, so each reports the same heap.
        const m = /heap=("(?:[^"\\]|\\.)*")/.exec(l);
        if (m) heap = JSON.parse(JSON.parse(m[1]));
      } else if (l.includes('javascript garbage not collected')) refused = l;
    }
  };
  app.proc.stdout.on('data', onData);
  app.proc.stderr.on('data', onData);
  return async () => {
    const want = answered + windows;
    pipe.request();
    await waitFor('a garbage collection', () => {
      if (refused) throw new Error(`the program did not collect its garbage: ${refused}`);
      return answered >= want;
    });
    return heap;
  };
}

async function waitFor(what, ok, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs;
  while (!ok()) {
    if (Date.now() > deadline) throw new Error(`${what} did not happen in ${timeoutMs} ms`);
    await sleep(100);
  }
}

async function burst(session, dir) {
  const dashboard = await session.switchToLabel('dashboard');
  const overlay = await session.switchToLabel('main');
  // The two windows' bursts run side by side: each script is started without waiting.
  const half = Math.ceil(CALLS / 2);
  for (const [i, handle] of [overlay, dashboard].entries()) {
    await session.switchTo(handle);
    await session.executeSync(BURST);
    await session.executeSync('const [n, seed, path] = arguments; window.__running = window.__burst(n, seed, path).catch((e) => ({ error: String(e) })); return true;', [
      half,
      12345 + i,
      join(dir, `burst-${i}.bin`),
    ]);
  }
  const results = [];
  for (const handle of [overlay, dashboard]) {
    await session.switchTo(handle);
    results.push(await session.executeAsync('window.__running.then(arguments[arguments.length - 1]);', [], 600_000));
  }
  for (const r of results) if (r.error) throw new Error(`burst: ${r.error}`);
  return results;
}

async function main() {
  const dir = mkdtempSync(join(tmpdir(), 'tavelin-bench-memory-'));
  const srv = await startServer();
  try {
    // Signed in once; every start after that finds the session in the profile.
    const first = await startTavelin({ profile: 'bench-memory', env: srv.appEnv });
    try {
      await signIn(first.session, srv, 'bench@example.com');
    } finally {
      await first.stop();
    }
    const env = { ...profileEnv('bench-memory'), ...srv.appEnv };

    const bare2 = await bareReading(2);
    const bare1 = await bareReading(1);

    const pipe = collectionPipe();
    const app = await launchApp({
      env: {
        ...env,
        TAVELIN_LOG: 'info,shell::gtk=debug',
        TAVELIN_WEB_EXTENSIONS: EXTENSIONS,
        TAVELIN_COLLECT_REQUESTS: pipe.path,
      },
    });
    const collect = collector(app, pipe, 2);
    let driver = null;
    let session = null;
    try {
      const finished = (label) => app.output.includes(`page load window=${label} event=finished`);
      await waitFor('both pages loading', () => finished('main') && finished('dashboard'));
      const idle = await readings(app.pid, 'tavelin', collect);

      // Listening, started as a user does without touching the window: its shortcut.
      await xdotool(['key', 'ctrl+shift+m']);
      await waitFor('listening', () => app.output.includes('system audio capture started'));
      const listening = await readings(app.pid, 'tavelin', collect);

      driver = await startDriver({ env, target: `127.0.0.1:${app.inspectorPort}` });
      session = await Session.create(driver, { attach: true });
      const results = await burst(session, dir);
      const after = look(app.pid, 'tavelin');
      const settled = await readings(app.pid, 'tavelin', collect);

      console.log(`tavelin memory benchmark: ${TAVELIN_BIN}`);
      console.log('signed in, the dashboard showing its frame and the overlay its bar; beside the bare program in the same run');
      console.log('(ratios: against the bare program with two windows, read the same way)');
      console.log('each state as it is, then after the web processes collected their JavaScript garbage\n');
      const pair = (name, r, base) => {
        show(name, r.held, base?.held);
        show('  after a collection', r.collected, base?.collected);
        if (r.heap) {
          const m = (v) => `${(v / 1048576).toFixed(1)} MB`;
          console.log(
            `${''.padEnd(34)} JavaScript heap after it: ${m(r.heap.heapSize)} in ${r.heap.objectCount} objects (capacity ${m(r.heap.heapCapacity)}, outside the heap ${m(r.heap.extraMemorySize)})`,
          );
        }
      };
      pair('bare program, two windows', bare2);
      pair('bare program, one window', bare1);
      pair('tavelin idle', idle, bare2);
      pair('tavelin listening', listening, bare2);
      console.log(
        `\n${results.reduce((n, r) => n + r.answered, 0)} calls from two windows while listening (${results.reduce((n, r) => n + r.failed, 0)} refused, as meant), a WebDriver session attached:`,
      );
      show('right after the burst', { ...after, steady: true }, bare2.held);
      pair('quiet again after it', settled, bare2);
      const change = (a, b) => `${(((a - b) / b) * 100).toFixed(1)} %`;
      console.log(
        `quiet again against listening before the burst, private dirty: ${change(settled.held.privateDirty, listening.held.privateDirty)}` +
          `, after a collection: ${change(settled.collected.privateDirty, listening.collected.privateDirty)}`,
      );
    } finally {
      if (session) await session.delete().catch(() => {});
      await app.stop();
      if (driver) await driver.stop();
      pipe.remove();
    }
  } finally {
    await srv.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

await main();
