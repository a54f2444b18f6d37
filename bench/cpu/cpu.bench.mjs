// CPU time of the real program at rest, beside a bare WebKitGTK window in the same run: the share
// of one core that each of its processes (the program, WebKit's web and network processes) takes
// over a window of wall time, signed in and idle (the overlay bar and the dashboard), and while
// listening to silence (the null sink's monitor delivers zeros; the level meter runs, nothing is
// transcribed). The bare window is one GTK window with one web view painting the same way; a
// second bare page redraws a small canvas on every animation frame, the cost of drawing per frame
// under software rendering. The threads that took the most are listed under each figure (from
// /proc/<pid>/task/<tid>/schedstat), which is where a regression shows its culprit.
//   bench/cpu/run.sh [BUILD_DIR]      (starts the virtual display and sound server, then this)
// Environment: TAVELIN_BIN (set by the harness), BENCH_CPU_MS (default 10000: each window),
// BENCH_CPU_SETTLE_MS (default 5000: quiet time before each window), BARE_WINDOW (the baseline
// program; default bench/cpu/bare_window of the build next to TAVELIN_BIN).
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { eventually } from '../../tests/e2e/lib/eventually.mjs';
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { signIn } from '../../tests/e2e/lib/signIn.mjs';
import { TAVELIN_BIN, descendantPids, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';

const WINDOW_MS = Number(process.env.BENCH_CPU_MS ?? 10_000);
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

// Run time (ns) of each live thread of a process, by thread id, with its name.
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
    out.set(tid, { name: comm.trim(), ns: Number(sched.split(' ')[0]) });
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
// one core (%). A process or thread born during the window counts from zero.
async function measure(rootPid, ms = WINDOW_MS) {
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
    processes.push({ pid, name: p.name, share });
    for (const [tid, t] of p.threads) {
      const ns = t.ns - (b?.threads.get(tid)?.ns ?? 0);
      threads.push({ process: p.name, name: t.name, share: (ns / 1e6 / wallMs) * 100 });
    }
  }
  return { wallMs, processes, threads, total: processes.reduce((n, p) => n + p.share, 0) };
}

const pct = (x) => `${x.toFixed(2).padStart(6)} %`;

function show(label, r, aim) {
  const verdict = aim === undefined ? '' : r.total < aim ? `  (aim < ${aim} %: met)` : `  (aim < ${aim} %: NOT met)`;
  console.log(`${label.padEnd(34)} ${pct(r.total)} of a core over ${(r.wallMs / 1000).toFixed(1)} s${verdict}`);
  const kinds = new Map();
  for (const p of r.processes) {
    const k = kinds.get(p.name) ?? { count: 0, share: 0 };
    k.count++;
    k.share += p.share;
    kinds.set(p.name, k);
  }
  console.log(`    ${[...kinds].map(([name, k]) => `${name}${k.count > 1 ? ` x${k.count}` : ''} ${k.share.toFixed(2)} %`).join(', ')}`);
  // Numbered workers (llvmpipe-0, llvmpipe-1, ...) are summed under one name.
  const grouped = new Map();
  for (const t of r.threads) {
    const key = `${t.process}/${t.name.replace(/-\d+$/, '-N')}`;
    const g = grouped.get(key) ?? { count: 0, share: 0 };
    g.count++;
    g.share += t.share;
    grouped.set(key, g);
  }
  const top = [...grouped].sort((a, b) => b[1].share - a[1].share).filter(([, g]) => g.share >= 0.05).slice(0, 8);
  if (top.length) console.log(`    threads: ${top.map(([k, g]) => `${k}${g.count > 1 ? ` x${g.count}` : ''} ${g.share.toFixed(2)}`).join(', ')}`);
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
    results.idle = await measure(app.app.pid);

    await s.click(await s.find('[data-testid="listen-toggle"]'));
    await eventually(
      async () => (await s.executeSync('return document.querySelector(\'[data-testid="listen-toggle"]\').getAttribute("aria-pressed");')) === 'true',
      { what: 'listening' },
    );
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

  console.log(`tavelin CPU benchmark: ${TAVELIN_BIN}, windows of ${WINDOW_MS / 1000} s (share of one core; ${TICK_MS} ms ticks)\n`);
  show('program, signed in, idle', results.idle, AIM.idle);
  show('program, listening to silence', results.listening, AIM.listening);
  show('bare WebKitGTK window', results.bare);
  show('bare window, canvas every frame', results.canvas);
}

await main();
