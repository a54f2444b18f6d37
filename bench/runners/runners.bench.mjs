// Figures of the code runners, measured in the real program: Python and SQL in their services
// (each a page in a web process of its own), JavaScript in the page's workers.
//   bench/runners/run.sh [BUILD_DIR]      (starts the virtual display, then this script)
// Environment: BENCH_RUNS (default 20), BENCH_FRESH (3).
//
// - Python: the first run (the service's process starts, the interpreter loads, then the run),
//   later runs with their fresh interpreter ready (each run gets one; it loads while nobody
//   asks), runs right after one another (each waits for its interpreter, started from a snapshot
//   of the first), and the first run after a run past its limit (the service's process was
//   ended and started again). Aims: 2.5 s for a first run, 50 ms for a later run.
// - SQL: the same; the engine load is the first run less a later run. Aims: 250 ms for the
//   load, 300 ms for a run.
// - After a run past its limit: the CPU the program's web processes take 2 to 5 s after the
//   runtimes have loaded again (which a time-out starts at once), beside what they take at rest
//   (aim: under 5 % of a core more), and memory.
// - JavaScript: a run, a worker made and ended with it. Aim: 50 ms.
// - The page while a worker loops forever: the longest stretch in which a 10 ms timer of the
//   page could not run. Aim: 50 ms.
// - Memory: private dirty pages of the program with its web processes, summed: before any
//   runtime loads, with both loaded, and after runs past their limits.
// - Size: what the runtimes add to the program, compressed as the build embeds them.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { brotliCompressSync, constants } from 'node:zlib';
import { TAVELIN_BIN, descendantPids, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 20);
const FRESH = Number(process.env.BENCH_FRESH ?? 3);
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const DIST = path.join(ROOT, 'web/dist');

if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/runners/run.sh)');
  process.exit(2);
}

const manifest = JSON.parse(readFileSync(path.join(DIST, '.vite/manifest.json'), 'utf8'));
const RUNNERS = `/${manifest['src/practice/workbench/standalone.tsx'].file}`;

const fmt = (ms) => `${ms.toFixed(0)} ms`.padStart(8);
const line = (name, xs, aim) =>
  console.log(`  ${name.padEnd(52)} median ${fmt(median(xs))}  min ${fmt(Math.min(...xs))}  max ${fmt(Math.max(...xs))}${aim ? `   (aim ${aim} ms)` : ''}`);

async function inPage(s, fn, args = [], timeoutMs = 180_000) {
  const r = await s.executeAsync(
    `const done = arguments[arguments.length - 1];
     const [modulePath, ...rest] = Array.prototype.slice.call(arguments, 0, -1);
     import(modulePath).then((m) => (${fn})(m, ...rest)).then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String((e && e.stack) || e) }));`,
    [RUNNERS, ...args],
    timeoutMs,
  );
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

function summedPrivateMb(appPid) {
  let kb = 0;
  for (const pid of [appPid, ...descendantPids(appPid)]) {
    try {
      kb += Number(/^Private_Dirty:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // ended meanwhile
    }
  }
  return kb / 1024;
}

const ticksOf = (pid) => {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
};

// The share of a core the program's processes took over `ms` (USER_HZ 100: ticks of 10 ms).
async function cpuShare(appPid, ms) {
  const pids = () => [appPid, ...descendantPids(appPid)];
  const before = new Map(pids().map((pid) => [pid, ticksOf(pid)]));
  const t0 = Date.now();
  await sleep(ms);
  const wall = Date.now() - t0;
  return pids().reduce((n, pid) => n + ((ticksOf(pid) - (before.get(pid) ?? 0)) * 10 * 100) / wall, 0);
}

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? filesUnder(path.join(dir, e.name)) : [path.join(dir, e.name)]));
}

const run = await startTavelin({ profile: 'bench-runners' });
try {
  const s = run.session;
  await s.switchToLabel('dashboard');
  const checked = (r, what) => {
    if (!r.ok) throw new Error(`${what} failed: ${r.stderr}`);
    return r.durationMs;
  };

  const memoryAtStart = summedPrivateMb(run.app.pid);

  // A runtime's figures: first run, later runs with their interpreter ready and right after one
  // another, and the first run after a run past its limit.
  async function runtime(name, runner, code, endless) {
    const call = (c, limit) => inPage(s, `async (m, c, limit) => m.${runner}(c, limit ?? undefined)`, [c, limit ?? null]);
    const first = checked(await call(code), `the first ${name} run`);
    const ready = [];
    for (let i = 0; i < RUNS; i++) {
      // Long enough for the next interpreter to be loaded.
      await sleep(1500);
      ready.push(checked(await call(code), `a ${name} run`));
    }
    const backToBack = [];
    for (let i = 0; i < Math.min(RUNS, 10); i++) backToBack.push(checked(await call(code), `a ${name} run`));
    const fresh = [];
    for (let i = 0; i < FRESH; i++) {
      const r = await call(endless, 200);
      if (!r.timedOut) throw new Error(`the endless ${name} run did not time out`);
      fresh.push(checked(await call(code), `a ${name} run after a time-out`));
    }
    return { first, ready, backToBack, fresh };
  }

  console.log('Python');
  const py = await runtime('Python', 'runPython', 'total = sum(range(1000))\nprint(total)', 'while True:\n    pass');
  line('first run (service started, interpreter loaded, run)', [py.first], 2500);
  line('a later run, its interpreter ready', py.ready, 50);
  line('a run right after another (interpreter from the snapshot)', py.backToBack);
  line(`first run after a run past its limit (${FRESH})`, py.fresh, 2500);

  console.log('SQL');
  const query =
    "SELECT u.country, COUNT(*) AS orders, ROUND(SUM(o.amount), 2) AS revenue FROM orders o JOIN users u ON u.id = o.user_id WHERE o.status = 'paid' GROUP BY u.country ORDER BY revenue DESC;";
  const sql = await runtime('SQL', 'runSql', query, 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c;');
  line('first run (service started, engine loaded, database, query)', [sql.first]);
  line('engine load (first run less a later run)', [Math.max(0, sql.first - median(sql.ready))], 250);
  line('a later run, its engine ready, a fresh copy of the database', sql.ready, 300);
  line('a run right after another', sql.backToBack);
  line(`first run after a run past its limit (${FRESH})`, sql.fresh);

  console.log('After a run past its limit');
  await sleep(3000);
  const memoryLoaded = summedPrivateMb(run.app.pid);
  const resting = await cpuShare(run.app.pid, 3000);
  // A time-out has the runtime load again at once in the new process: what is measured is after
  // those loads.
  await inPage(
    s,
    `async (m) => {
      await m.runPython('while True:\\n    pass', 500);
      await m.runSql('WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c;', 500);
      await Promise.all([m.preloadPython(), m.preloadSql()]);
    }`,
  );
  await sleep(2000);
  const after = await cpuShare(run.app.pid, 3000);
  const memoryAfter = summedPrivateMb(run.app.pid);
  console.log(`  CPU of the program 2-5 s after: ${after.toFixed(1)} % of a core, at rest ${resting.toFixed(1)} % (aim: under 5 % more)`);
  console.log(
    `  memory, private dirty summed: ${memoryAtStart.toFixed(0)} MB before any runtime, ${memoryLoaded.toFixed(0)} MB with both loaded, ${memoryAfter.toFixed(0)} MB after runs past their limits`,
  );

  console.log('JavaScript');
  const jsRuns = [];
  for (let i = 0; i < RUNS; i++) {
    jsRuns.push(checked(await inPage(s, `async (m) => m.runJavaScript('let s = 0; for (let i = 0; i < 1000; i++) s += i; return s;')`), 'a JavaScript run'));
  }
  line('a run (worker made and ended)', jsRuns, 50);

  console.log('The page during an endless loop in a worker');
  const longest = await inPage(
    s,
    `async (m) => {
      let last = performance.now();
      let worst = 0;
      const timer = setInterval(() => {
        const now = performance.now();
        worst = Math.max(worst, now - last - 10);
        last = now;
      }, 10);
      const r = await m.runJavaScript('while (true) {}');
      clearInterval(timer);
      if (!r.timedOut) throw new Error('the loop did not time out');
      return worst;
    }`,
  );
  line('longest stretch a 10 ms timer could not run', [longest], 50);

  console.log('Size');
  const vendor = filesUnder(path.join(DIST, 'vendor'));
  const raw = vendor.reduce((n, f) => n + statSync(f).size, 0);
  const packed = vendor.reduce((n, f) => n + brotliCompressSync(readFileSync(f), { params: { [constants.BROTLI_PARAM_QUALITY]: 9 } }).length, 0);
  console.log(`  runtimes: ${vendor.length} files, ${(raw / 1e6).toFixed(1)} MB, ${(packed / 1e6).toFixed(1)} MB as embedded (the program's growth)`);
  console.log(`  program file: ${(statSync(TAVELIN_BIN).size / 1e6).toFixed(1)} MB`);
} finally {
  await run.stop();
}
