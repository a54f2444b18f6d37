// Figures of the code runners, measured in the real web view of the program.
//   bench/runners/run.sh [BUILD_DIR]      (starts the virtual display, then this script)
// Environment: BENCH_RUNS (default 20), BENCH_FRESH (3).
//
// - Python: the first run in a fresh worker (loading the runtime from the program's embedded
//   assets, then the run), the same again in BENCH_FRESH new workers (each after a run past its
//   limit has ended the one before), and later runs in a loaded worker. Aim: 6 s and 50 ms.
// - SQL: the first run in a fresh worker (engine load, sample database, query), and later runs,
//   each of which builds the sample database afresh; the load is the first less a later run.
//   Aim: 500 ms for the load, 300 ms for a run.
// - JavaScript: a run, a worker made and ended with it. Aim: 50 ms.
// - The page while a worker loops forever: the longest stretch in which a 10 ms timer of the
//   page could not run. Aim: 50 ms.
// - Memory: the program with its web processes (summed PSS) before Python loads and after.
// - Size: what the runtimes add to the program, compressed as the build embeds them.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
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
  console.log(
    `  ${name.padEnd(52)} median ${fmt(median(xs))}  min ${fmt(Math.min(...xs))}  max ${fmt(Math.max(...xs))}${aim ? `   (aim ${aim} ms)` : ''}`,
  );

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

function summedPssMb(appPid) {
  let kb = 0;
  for (const pid of [appPid, ...descendantPids(appPid)]) {
    try {
      kb += Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // ended meanwhile
    }
  }
  return kb / 1024;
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

  console.log('Python');
  const before = summedPssMb(run.app.pid);
  const first = await inPage(s, `async (m) => m.runPython('print(sum(range(10)))')`);
  line('first run in a fresh worker (load + run)', [checked(first, 'the first Python run')], 6000);
  const after = summedPssMb(run.app.pid);
  const later = [];
  for (let i = 0; i < RUNS; i++) later.push(checked(await inPage(s, `async (m) => m.runPython('total = sum(range(1000))\\nprint(total)')`), 'a Python run'));
  line('a later run', later, 50);
  const fresh = [];
  for (let i = 0; i < FRESH; i++) {
    await inPage(s, `async (m) => m.runPython('while True:\\n    pass', 200)`);
    fresh.push(checked(await inPage(s, `async (m) => m.runPython('print(1)')`), 'a Python run in a new worker'));
  }
  line(`first run in a new worker (${FRESH} more)`, fresh, 6000);
  console.log(`  memory, summed PSS: ${before.toFixed(1)} MB before Python loads, ${after.toFixed(1)} MB after (+${(after - before).toFixed(1)} MB)`);

  console.log('SQL');
  const query = "SELECT u.country, COUNT(*) AS orders, ROUND(SUM(o.amount), 2) AS revenue FROM orders o JOIN users u ON u.id = o.user_id WHERE o.status = 'paid' GROUP BY u.country ORDER BY revenue DESC;";
  const sqlFirst = checked(await inPage(s, `async (m, q) => m.runSql(q)`, [query]), 'the first SQL run');
  const sqlRuns = [];
  for (let i = 0; i < RUNS; i++) sqlRuns.push(checked(await inPage(s, `async (m, q) => m.runSql(q)`, [query]), 'a SQL run'));
  line('first run in a fresh worker (load + database + query)', [sqlFirst]);
  line('engine load (first run less a later run)', [Math.max(0, sqlFirst - median(sqlRuns))], 500);
  line('a run, the sample database built afresh', sqlRuns, 300);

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
  const packed = vendor.reduce(
    (n, f) => n + brotliCompressSync(readFileSync(f), { params: { [constants.BROTLI_PARAM_QUALITY]: 9 } }).length,
    0,
  );
  console.log(`  runtimes: ${vendor.length} files, ${(raw / 1e6).toFixed(1)} MB, ${(packed / 1e6).toFixed(1)} MB as embedded (the program's growth)`);
  console.log(`  program file: ${(statSync(TAVELIN_BIN).size / 1e6).toFixed(1)} MB`);
} finally {
  await run.stop();
}
