// Bridge and start-up figures of the real program, measured from its page.
//   bench/shell/run.sh [BUILD_DIR]          (starts the virtual display, then this script)
// Environment: TAVELIN_BIN (set by the harness), BENCH_ROUNDS (default 5), BENCH_CALLS (1000),
// BENCH_STARTS (default 5).
//
// Round trip: N sequential awaited invokes of get_app_version, then N at once through
// Promise.all, timed in the page with performance.now() around the whole batch (WebKit coarsens
// the clock to about 1 ms, so single calls are not timed).
// Large arguments: a 40 MB Uint8Array written with write_file_bytes, a 4 MB byte array written
// as plain numbers, and a 100,000-key object (1.4 MB) passed along with a call: from the call to
// its reply in the page, the longest wait of a small call the dashboard makes every few
// milliseconds meanwhile (how long the program's main thread was held), and the program's
// resident peak (VmHWM) after each.
// Start-up: from just before the process is spawned to the page's first frame (the
// "tavelin:first-frame" performance mark, set once the first frame after the overlay page
// mounted has been drawn), on the same wall clock; on a fresh profile, then again on the same profile.
import { APP_VERSION, TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { setTimeout as sleep } from 'node:timers/promises';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { median } from '../lib/stats.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
const CALLS = Number(process.env.BENCH_CALLS ?? 1000);
const STARTS = Number(process.env.BENCH_STARTS ?? 5);

if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/shell/run.sh)');
  process.exit(2);
}

const fmt = (ms) => `${ms.toFixed(1)} ms`;
const line = (name, xs, per) =>
  console.log(
    `${name.padEnd(40)} median ${fmt(median(xs)).padStart(10)}  min ${fmt(Math.min(...xs)).padStart(10)}  max ${fmt(Math.max(...xs)).padStart(
      10,
    )}${per ? `  (${((median(xs) * 1000) / per).toFixed(1)} us/call)` : ''}`,
  );

const ROUND_SCRIPT = `
const [n, warm, version] = arguments;
const done = arguments[arguments.length - 1];
const host = window.__TAVELIN__;
(async () => {
  let wrong = 0;
  const check = (v) => { if (v !== version) wrong++; };
  for (let i = 0; i < warm; i++) check(await host.invoke('get_app_version'));
  const t0 = performance.now();
  for (let i = 0; i < n; i++) check(await host.invoke('get_app_version'));
  const sequential = performance.now() - t0;
  const t1 = performance.now();
  const all = await Promise.all(Array.from({ length: n }, () => host.invoke('get_app_version')));
  const concurrent = performance.now() - t1;
  all.forEach(check);
  return { sequential, concurrent, wrong };
})().then(done, (e) => done({ error: String(e) }));`;

async function bridgeRounds() {
  const run = await startTavelin({ profile: 'bench-bridge' });
  try {
    const s = run.session;
    await s.switchToLabel('main');
    const seq = [];
    const conc = [];
    for (let r = 0; r < ROUNDS; r++) {
      const res = await s.executeAsync(ROUND_SCRIPT, [CALLS, r === 0 ? 100 : 10, APP_VERSION], 120_000);
      if (res.error) throw new Error(`round ${r}: ${res.error}`);
      if (res.wrong) throw new Error(`round ${r}: ${res.wrong} replies were not "${APP_VERSION}"`);
      seq.push(res.sequential);
      conc.push(res.concurrent);
    }
    return { seq, conc };
  } finally {
    await run.stop();
  }
}

const PROBE_START = `
const host = window.__TAVELIN__;
window.__probe = { max: 0, calls: 0, stop: false };
(async () => {
  while (!window.__probe.stop) {
    const t = performance.now();
    await host.invoke('get_app_version');
    window.__probe.max = Math.max(window.__probe.max, performance.now() - t);
    window.__probe.calls++;
    await new Promise((r) => setTimeout(r, 5));
  }
})();
return true;`;
const PROBE_STOP = 'window.__probe.stop = true; return { max: window.__probe.max, calls: window.__probe.calls };';

const LARGE_CASES = {
  'write_file_bytes, 40 MB Uint8Array': `
    const bytes = new Uint8Array(40 * 1024 * 1024).fill(1);
    return host.invoke('write_file_bytes', { path, contents: bytes });`,
  'write_file_bytes, 4 MB as numbers': `
    const bytes = Array.from({ length: 4 * 1024 * 1024 }, (_, i) => i & 255);
    return host.invoke('write_file_bytes', { path, contents: bytes });`,
  'a call with a 100,000-key object': `
    const big = {};
    for (let i = 0; i < 100000; i++) big['key' + i] = i;
    return host.invoke('get_app_version', { big });`,
};

const vmHwmMb = (pid) => {
  const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+) kB/);
  return m ? Number(m[1]) / 1024 : NaN;
};

async function largeArguments() {
  const dir = mkdtempSync(join(tmpdir(), 'tavelin-bench-'));
  const run = await startTavelin({ profile: 'bench-large' });
  const out = {};
  try {
    const s = run.session;
    const dashboard = await s.switchToLabel('dashboard');
    const main = await s.switchToLabel('main');
    for (const [name, body] of Object.entries(LARGE_CASES)) {
      const times = [];
      const stalls = [];
      for (let r = 0; r < Math.min(ROUNDS, 3); r++) {
        await s.switchTo(dashboard);
        await s.executeSync(PROBE_START);
        await sleep(100);
        await s.switchTo(main);
        const res = await s.executeAsync(
          `const [path] = arguments;
           const done = arguments[arguments.length - 1];
           const host = window.__TAVELIN__;
           const call = () => { ${body} };
           const t0 = performance.now();
           Promise.resolve().then(call).then(() => done({ ms: performance.now() - t0 }), (e) => done({ error: String(e) }));`,
          [join(dir, 'large.bin')],
          300_000,
        );
        if (res.error) throw new Error(`${name}: ${res.error}`);
        await sleep(100);
        await s.switchTo(dashboard);
        const probe = await s.executeSync(PROBE_STOP);
        times.push(res.ms);
        stalls.push(probe.max);
      }
      out[name] = { times, stalls, hwm: vmHwmMb(run.app.pid) };
      await s.switchTo(main);
    }
    return out;
  } finally {
    await run.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

// One start on `profile`: the time from the spawn to the overlay's first frame and to its
// DOMContentLoaded (null when the page has no navigation entry).
async function startUp(profile) {
  const run = await startTavelin({ profile });
  try {
    const s = run.session;
    await s.switchToLabel('main');
    let mark = null;
    for (let tries = 0; tries < 100 && !mark; tries++) {
      mark = await s.executeSync(`
        const m = performance.getEntriesByName('tavelin:first-frame')[0];
        const nav = performance.getEntriesByType('navigation')[0];
        return m ? { frame: performance.timeOrigin + m.startTime,
                     load: nav ? performance.timeOrigin + nav.domContentLoadedEventEnd : null } : null;`);
      if (!mark) await sleep(50);
    }
    if (!mark) throw new Error('the overlay page never reported its first frame');
    return { frame: mark.frame - run.app.startedAt, load: mark.load ? mark.load - run.app.startedAt : null };
  } finally {
    await run.stop();
  }
}

async function startUps() {
  const fresh = { times: [], loads: [] };
  const warm = { times: [], loads: [] };
  const keep = (into, r) => {
    into.times.push(r.frame);
    if (r.load !== null) into.loads.push(r.load);
  };
  for (let i = 0; i < STARTS; i++) {
    // A fresh profile first: no database, no caches of an earlier start. Then a second start on
    // the same profile, the one users see every day.
    keep(fresh, await startUp(`bench-start-${i}`));
    keep(warm, await startUp(`bench-start-${i}`));
  }
  return { fresh, warm };
}

console.log(`tavelin bridge benchmark: ${TAVELIN_BIN}`);
console.log(`${ROUNDS} rounds of ${CALLS} calls; ${STARTS} starts on fresh profiles, each followed by a warm one\n`);
const { seq, conc } = await bridgeRounds();
line(`${CALLS} sequential invokes`, seq, CALLS);
line(`${CALLS} concurrent invokes (Promise.all)`, conc, CALLS);
for (const [name, r] of Object.entries(await largeArguments())) {
  line(`${name}: call to reply`, r.times);
  line(`${name}: longest other call meanwhile`, r.stalls);
  console.log(`${name}: program resident peak so far ${r.hwm.toFixed(0)} MB`);
}
const { fresh, warm } = await startUps();
if (fresh.loads.length) line('start -> overlay DOMContentLoaded', fresh.loads);
line('start -> overlay first frame', fresh.times);
if (warm.loads.length) line('warm start -> overlay DOMContentLoaded', warm.loads);
line('warm start -> overlay first frame', warm.times);
