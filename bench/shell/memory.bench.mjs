// Memory of the real program with its two start-up windows (the overlay and the dashboard):
// the proportional set size (PSS) of the program and of every process it started (WebKit's web
// and network processes), summed, at idle and after a burst of page calls. PSS splits a shared
// library's pages among every process on the machine that maps them, so it is lower while other
// WebKit programs run; the private figure beside it (pages no other process shares) is not.
//   bench/shell/run.sh [BUILD_DIR]          (starts the virtual display, then this script)
// Environment: TAVELIN_BIN (set by the harness), BENCH_MEMORY_CALLS (default 9000),
// BENCH_MEMORY_SETTLE_MS (default 10000: the quiet time before a quiet reading starts),
// BENCH_MEMORY_MAX_WAIT_MS (default 60000: how long a quiet reading may wait to be steady).
//
// The burst is a fixed, seeded mix of what pages send and what a careless page could: small
// calls, objects of up to 5,000 keys, strings of up to 256 KB, nested arrays, byte arrays as
// Uint8Array and as numbers, unknown commands and wrong arguments, event listens and unlistens.
// It runs from both windows at once, a few hundred calls in flight at a time. Readings: idle
// after start-up, right after the burst (one look), and once quiet again after it (what is
// given back).
import { TAVELIN_BIN, descendantPids, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { setTimeout as sleep } from 'node:timers/promises';
import { readFileSync, readlinkSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';

const CALLS = Number(process.env.BENCH_MEMORY_CALLS ?? 9000);
const SETTLE_MS = Number(process.env.BENCH_MEMORY_SETTLE_MS ?? 10000);
const MAX_WAIT_MS = Number(process.env.BENCH_MEMORY_MAX_WAIT_MS ?? 60000);

if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/shell/run.sh)');
  process.exit(2);
}

// PSS and the private part (what no other process shares) of one process, in kB.
const memoryKb = (pid) => {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
    return { pss: field('Pss'), private: field('Private_Clean') + field('Private_Dirty') };
  } catch {
    return { pss: 0, private: 0 };  // the process ended meanwhile
  }
};
const exeName = (pid) => {
  try {
    return basename(readlinkSync(`/proc/${pid}/exe`));
  } catch {
    return `pid ${pid}`;
  }
};

// PSS by process kind and in all, in MB: one look.
function look(appPid) {
  const parts = new Map();
  for (const pid of [appPid, ...descendantPids(appPid)]) {
    const name = pid === appPid ? 'tavelin' : exeName(pid);
    const entry = parts.get(name) ?? { count: 0, kb: 0, privateKb: 0 };
    const m = memoryKb(pid);
    entry.count++;
    entry.kb += m.pss;
    entry.privateKb += m.private;
    parts.set(name, entry);
  }
  let total = 0;
  let own = 0;
  for (const e of parts.values()) {
    total += e.kb;
    own += e.privateKb;
  }
  return { total: total / 1024, private: own / 1024, parts };
}

// A quiet reading: a look every second until the last five lie within 3 % of each other (a
// garbage collection or a cache flush in a web process moves a single look by tens of MB), at
// most BENCH_MEMORY_MAX_WAIT_MS; the median look of those five.
async function reading(appPid) {
  const deadline = Date.now() + MAX_WAIT_MS;
  const looks = [];
  for (;;) {
    looks.push(look(appPid));
    const last = looks.slice(-5);
    const totals = last.map((l) => l.total);
    const steady = last.length === 5 && Math.max(...totals) <= Math.min(...totals) * 1.03;
    if (steady || Date.now() > deadline) {
      const sorted = [...last].sort((a, b) => a.total - b.total);
      return { ...sorted[sorted.length >> 1], steady, waited: looks.length };
    }
    await sleep(1000);
  }
}

const show = (name, r) => {
  const detail = [...r.parts.entries()]
    .map(([k, e]) => `${k}${e.count > 1 ? ` x${e.count}` : ''} ${(e.kb / 1024).toFixed(1)}/${(e.privateKb / 1024).toFixed(1)}`)
    .join(', ');
  console.log(
    `${name.padEnd(28)} summed PSS ${r.total.toFixed(1).padStart(7)} MB  private ${r.private.toFixed(1).padStart(7)} MB  (PSS/private: ${detail})${
      r.steady === false ? '  [still moving]' : ''
    }`,
  );
};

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

async function main() {
  const dir = mkdtempSync(join(tmpdir(), 'tavelin-bench-memory-'));
  const run = await startTavelin({ profile: 'bench-memory' });
  try {
    const s = run.session;
    const dashboard = await s.switchToLabel('dashboard');
    const overlay = await s.switchToLabel('main');
    await sleep(SETTLE_MS);
    const idle = await reading(run.app.pid);

    // The two windows' bursts run side by side: each script is started without waiting.
    const half = Math.ceil(CALLS / 2);
    for (const [i, handle] of [overlay, dashboard].entries()) {
      await s.switchTo(handle);
      await s.executeSync(BURST);
      await s.executeSync(
        'const [n, seed, path] = arguments; window.__running = window.__burst(n, seed, path).catch((e) => ({ error: String(e) })); return true;',
        [half, 12345 + i, join(dir, `burst-${i}.bin`)],
      );
    }
    const results = [];
    for (const handle of [overlay, dashboard]) {
      await s.switchTo(handle);
      results.push(await s.executeAsync('window.__running.then(arguments[arguments.length - 1]);', [], 600_000));
    }
    for (const r of results) if (r.error) throw new Error(`burst: ${r.error}`);
    const after = look(run.app.pid);
    await sleep(SETTLE_MS);
    const settled = await reading(run.app.pid);

    console.log(`tavelin memory benchmark: ${TAVELIN_BIN}`);
    console.log(`${results.reduce((n, r) => n + r.answered, 0)} calls from two windows (${results.reduce((n, r) => n + r.failed, 0)} refused, as meant)\n`);
    show('idle, both windows', idle);
    show('right after the burst', after);
    show('quiet again after it', settled);
  } finally {
    await run.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

await main();
