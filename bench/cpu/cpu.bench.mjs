// CPU time of the real program at rest, beside a bare WebKitGTK window in the same run: the share
// of one core that each of its processes (the program, WebKit's web and network processes) takes
// over a window of wall time, signed in and idle (the overlay bar and the dashboard), and while
// listening to silence (the null sink's monitor delivers zeros; the level meter runs, nothing is
// transcribed). The bare window is one GTK window with one web view painting the same way; a
// second bare page redraws a small canvas on every animation frame, the cost of drawing per frame
// under software rendering. The threads that took the most are listed under each figure (from
// /proc/<pid>/task/<tid>/schedstat), which is where a regression shows its culprit, and so are
// the wake-ups per second (the times a thread was put on a processor, the third figure of the
// same file): a timer or a poll shows there as a steady count even when each run is too short to
// move the CPU figure, and the count is steadier than the share on a busy machine. Each figure is
// the median of several windows in a row.
//   bench/cpu/run.sh [BUILD_DIR]      (starts the virtual display and sound server, then this)
// The program at rest is measured over windows of 45 s, the period of the pages'
// synchronisation passes, so each window holds the passes of a period whatever its phase.
// Environment: TAVELIN_BIN (set by the harness), BENCH_CPU_MS (default 10000: each window),
// BENCH_CPU_IDLE_MS (default 45000: each window of the program at rest),
// BENCH_CPU_ROUNDS (default 3: windows per figure), BENCH_CPU_SETTLE_MS (default 5000: quiet time
// before the first window), BARE_WINDOW (the baseline program; default bench/cpu/bare_window of
// the build next to TAVELIN_BIN).
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { eventually } from '../../tests/e2e/lib/eventually.mjs';
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { signIn } from '../../tests/e2e/lib/signIn.mjs';
import { TAVELIN_BIN, descendantPids, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';

const WINDOW_MS = Number(process.env.BENCH_CPU_MS ?? 10_000);
const IDLE_WINDOW_MS = Number(process.env.BENCH_CPU_IDLE_MS ?? 45_000);
const ROUNDS = Math.max(1, Number(process.env.BENCH_CPU_ROUNDS ?? 3));
const SETTLE_MS = Number(process.env.BENCH_CPU_SETTLE_MS ?? 5_000);
const EMAIL = 'bench-cpu@example.com';
const TICK_MS = 10; // USER_HZ 100: /proc/<pid>/stat counts in 10 ms ticks
const AIM = { idle: 0.5, listening: 5 };

if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/cpu/run.sh)');
  process.exit(2);
}
const BARE = process.env.BARE_WINDOW ?? resolve(dirname(TAVELIN_BIN), '../../bench/cpu/bare_window');
if (!existsSync(BARE)) {
  console.error(`no bare window program at ${BARE} (build the benchmarks, or set BARE_WINDOW)`);
  process.exit(2);
}

const read = (path) => {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null;
  }
};

// Name and CPU ticks (user + system, every thread that ever ran in it) of a process.
function processTicks(pid) {
  const stat = read(`/proc/${pid}/stat`);
  if (!stat) return null;
  const close = stat.lastIndexOf(')');
  const f = stat.slice(close + 2).split(' ');
  return { name: stat.slice(stat.indexOf('(') + 1, close), ticks: Number(f[11]) + Number(f[12]) };
}

// Run time (ns) and run count (times put on a processor) of each live thread of a process, by
// thread id, with its name.
function threadTimes(pid) {
  const out = new Map();
  let tids;
  try {
    tids = readdirSync(`/proc/${pid}/task`);
  } catch {
    return out;
  }
  for (const tid of tids) {
    const sched = read(`/proc/${pid}/task/${tid}/schedstat`);
    const comm = read(`/proc/${pid}/task/${tid}/comm`);
    if (sched === null || comm === null) continue;
    const [ns, , runs] = sched.split(' ').map(Number);
    out.set(tid, { name: comm.trim(), ns, runs });
  }
  return out;
}

function snapshot(rootPid) {
  const procs = new Map();
  for (const pid of [rootPid, ...descendantPids(rootPid)]) {
    const p = processTicks(pid);
    if (p) procs.set(pid, { ...p, threads: threadTimes(pid) });
  }
  return procs;
}

// The CPU each process and thread of `rootPid`'s tree took over `ms` of wall time, as a share of
// one core (%), and their wake-ups per second. A process or thread born during the window counts
// from zero.
async function measureOnce(rootPid, ms = WINDOW_MS) {
  const before = snapshot(rootPid);
  const t0 = process.hrtime.bigint();
  await sleep(ms);
  const after = snapshot(rootPid);
  const wallMs = Number(process.hrtime.bigint() - t0) / 1e6;
  const processes = [];
  const threads = [];
  for (const [pid, p] of after) {
    const b = before.get(pid);
    const share = (((p.ticks - (b?.ticks ?? 0)) * TICK_MS) / wallMs) * 100;
    let wakes = 0;
    for (const [tid, t] of p.threads) {
      const bt = b?.threads.get(tid);
      const ns = t.ns - (bt?.ns ?? 0);
      const perSecond = ((t.runs - (bt?.runs ?? 0)) * 1000) / wallMs;
      wakes += perSecond;
      threads.push({ process: p.name, name: t.name, share: (ns / 1e6 / wallMs) * 100, wakes: perSecond });
    }
    processes.push({ pid, name: p.name, share, wakes });
  }
  const sum = (key) => processes.reduce((n, p) => n + p[key], 0);
  return { wallMs, processes, threads, total: sum('share'), wakes: sum('wakes') };
}

// ROUNDS windows in a row; the figure is the window of median CPU, beside the median wake-ups
// and the spread of the CPU figures.
async function measure(rootPid, ms = WINDOW_MS) {
  const rounds = [];
  for (let i = 0; i < ROUNDS; i++) rounds.push(await measureOnce(rootPid, ms));
  const byShare = [...rounds].sort((a, b) => a.total - b.total);
  const mid = byShare[(byShare.length - 1) >> 1];
  return { ...mid, rounds: rounds.length, shares: rounds.map((r) => r.total), wakes: median(rounds.map((r) => r.wakes)) };
}

const pct = (x) => `${x.toFixed(2).padStart(6)} %`;

function show(label, r, aim) {
  const verdict = aim === undefined ? '' : r.total < aim ? `  (aim < ${aim} %: met)` : `  (aim < ${aim} %: NOT met)`;
  const spread = r.rounds > 1 ? ` (median of ${r.rounds} windows: ${r.shares.map((x) => x.toFixed(2)).join(', ')})` : '';
  console.log(`${label.padEnd(34)} ${pct(r.total)} of a core over ${(r.wallMs / 1000).toFixed(1)} s${spread}, ${r.wakes.toFixed(1)} wake-ups/s${verdict}`);
  const kinds = new Map();
  for (const p of r.processes) {
    const k = kinds.get(p.name) ?? { count: 0, share: 0, wakes: 0 };
    k.count++;
    k.share += p.share;
    k.wakes += p.wakes;
    kinds.set(p.name, k);
  }
  console.log(`    ${[...kinds].map(([name, k]) => `${name}${k.count > 1 ? ` x${k.count}` : ''} ${k.share.toFixed(2)} % ${k.wakes.toFixed(1)}/s`).join(', ')}`);
  // Numbered workers (llvmpipe-0, llvmpipe-1, ...) are summed under one name.
  const grouped = new Map();
  for (const t of r.threads) {
    const key = `${t.process}/${t.name.replace(/-\d+$/, '-N')}`;
    const g = grouped.get(key) ?? { count: 0, share: 0, wakes: 0 };
    g.count++;
    g.share += t.share;
    g.wakes += t.wakes;
    grouped.set(key, g);
  }
  const name = (k, g) => `${k}${g.count > 1 ? ` x${g.count}` : ''}`;
  const top = [...grouped]
    .sort((a, b) => b[1].share - a[1].share)
    .filter(([, g]) => g.share >= 0.05)
    .slice(0, 8);
  if (top.length) console.log(`    threads: ${top.map(([k, g]) => `${name(k, g)} ${g.share.toFixed(2)}`).join(', ')}`);
  const woken = [...grouped]
    .sort((a, b) => b[1].wakes - a[1].wakes)
    .filter(([, g]) => g.wakes >= 0.5)
    .slice(0, 8);
  if (woken.length) console.log(`    wake-ups/s: ${woken.map(([k, g]) => `${name(k, g)} ${g.wakes.toFixed(1)}`).join(', ')}`);
}

// The bare window on `html`, measured after it settled.
async function bare(dir, name, html, width, height) {
  const file = join(dir, `${name}.html`);
  writeFileSync(file, html);
  const child = spawn(BARE, [String(width), String(height), file], { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((r) => child.once('exit', r));
  try {
    await sleep(SETTLE_MS);
    if (child.exitCode !== null) throw new Error(`the bare window exited: ${stderr}`);
    return await measure(child.pid);
  } finally {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // The group has ended already.
    }
    await Promise.race([exited, sleep(3_000)]);
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // The group has ended already.
    }
  }
}

const BARE_PAGE = '<!doctype html><meta charset="utf-8"><body style="margin:0;font:14px sans-serif">A bare page.</body>';
const CANVAS_PAGE = `<!doctype html><meta charset="utf-8"><body style="margin:0"><canvas width="300" height="40"></canvas><script>
const c = document.querySelector('canvas').getContext('2d');
let t = 0;
const draw = () => {
  t++;
  c.clearRect(0, 0, 300, 40);
  for (let i = 0; i < 24; i++) {
    const h = 2 + 36 * Math.abs(Math.sin((t + i * 7) / 20));
    c.fillStyle = 'rgba(58, 103, 208, 0.7)';
    c.fillRect(i * 12 + 2, (40 - h) / 2, 8, h);
  }
  requestAnimationFrame(draw);
};
requestAnimationFrame(draw);
</script></body>`;

async function main() {
  const dir = mkdtempSync(join(tmpdir(), 'tavelin-bench-cpu-'));
  const srv = await startServer();
  let app;
  const results = {};
  try {
    app = await startTavelin({ profile: 'bench-cpu', env: srv.appEnv });
    const s = app.session;
    await signIn(s, srv, EMAIL);
    await s.switchToLabel('main', 15_000);
    await s.waitFor('[data-testid="listen-toggle"]', 20_000);
    await sleep(SETTLE_MS);
    results.idle = await measure(app.app.pid, IDLE_WINDOW_MS);

    await s.click(await s.find('[data-testid="listen-toggle"]'));
    await eventually(async () => (await s.executeSync('return document.querySelector(\'[data-testid="listen-toggle"]\').getAttribute("aria-pressed");')) === 'true', {
      what: 'listening',
    });
    await sleep(SETTLE_MS);
    results.listening = await measure(app.app.pid);
    await s.click(await s.find('[data-testid="listen-toggle"]'));
  } finally {
    await app?.stop();
    await srv.stop();
  }
  try {
    results.bare = await bare(dir, 'bare', BARE_PAGE, 600, 99);
    results.canvas = await bare(dir, 'canvas', CANVAS_PAGE, 600, 99);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }

  console.log(
    `tavelin CPU benchmark: ${TAVELIN_BIN}, windows of ${IDLE_WINDOW_MS / 1000} s at rest and ${WINDOW_MS / 1000} s otherwise (share of one core; ${TICK_MS} ms ticks)\n`,
  );
  show('program, signed in, idle', results.idle, AIM.idle);
  show('program, listening to silence', results.listening, AIM.listening);
  show('bare WebKitGTK window', results.bare);
  show('bare window, canvas every frame', results.canvas);
}

await main();
