// Start-up of the real program beside the bare WebKitGTK program (bare_program.cpp), in one run,
// the two started in turns. A user signed in (against the local server) and past onboarding, on
// a profile that has started before: the start users see every day.
// - overlay first frame: from the spawn to the first frame the overlay window draws (the mark
//   `tavelin:first-frame`), against the bare window's first frame from its spawn;
// - overlay bar: from the spawn to the first frame that shows the bar (`tavelin:overlay-bar`);
// - dashboard first route: from the dashboard page's navigation start to the first frame that
//   shows its routed page (`tavelin:first-route`), against the bare page's first frame from its
//   navigation start.
// The program's pages are read only once start-up is over (the driver attaches afterwards), so
// the measurement does not load the web process while it starts.
// Beside each time, the processor time the main threads of the program and of its web process
// had used by then (read from /proc every few milliseconds): on a busy machine the times stretch
// with the wait for a processor, these much less.
//   bench/shell/run.sh [BUILD_DIR]
// Environment: BENCH_STARTUP_ROUNDS (default 7), BENCH_BARE_PROGRAM (set by run.sh).
import { setTimeout as sleep } from 'node:timers/promises';
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { signIn } from '../../tests/e2e/lib/signIn.mjs';
import { readFileSync } from 'node:fs';
import { Session, TAVELIN_BIN, descendantPids, exeOf, launchApp, profileEnv, startDriver, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';
import { startBare } from './bare.mjs';

const ROUNDS = Number(process.env.BENCH_STARTUP_ROUNDS ?? 7);
if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/shell/run.sh)');
  process.exit(2);
}

// The page's marks as times since the epoch (ms), and its navigation start.
const MARKS = `
  const o = performance.timeOrigin;
  const at = (name) => { const m = performance.getEntriesByName(name)[0]; return m ? o + m.startTime : null; };
  return { navigation: o, frame: at('tavelin:first-frame'), bar: at('tavelin:overlay-bar'), route: at('tavelin:first-route') };`;

// Processor time (ms) a process's main thread has used.
function mainThreadMs(pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
  } catch {
    return Number.NaN;
  }
}

// Samples the main threads of `pid` and of its web process every few milliseconds; `at(t)`
// gives both as they were at the wall-clock time t.
function watchThreads(pid) {
  const samples = [];
  let web = null;
  const timer = setInterval(() => {
    web ??= descendantPids(pid).find((p) => (exeOf(p) ?? '').endsWith('WebKitWebProcess')) ?? null;
    samples.push({ at: Date.now(), ui: mainThreadMs(pid), web: web === null ? 0 : mainThreadMs(web) });
  }, 2);
  return {
    stop: () => clearInterval(timer),
    at(t) {
      let last = { ui: Number.NaN, web: Number.NaN };
      for (const s of samples) {
        if (s.at > t) break;
        last = s;
      }
      return last;
    },
  };
}

async function marksOf(session, label, want, timeoutMs = 20_000) {
  await session.switchToLabel(label);
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const marks = await session.executeSync(MARKS);
    if (marks[want] !== null) return marks;
    if (Date.now() > deadline) throw new Error(`the ${label} window set no ${want} mark in ${timeoutMs} ms`);
    await sleep(100);
  }
}

async function tavelinOnce(env) {
  const app = await launchApp({ env: { ...env, TAVELIN_LOG: 'info,shell::gtk=debug' } });
  const threads = watchThreads(app.pid);
  let driver = null;
  let session = null;
  try {
    // Both pages in, then a quiet moment before anything attaches.
    const deadline = Date.now() + 20_000;
    const finished = (label) => app.output.includes(`page load window=${label} event=finished`);
    while (!(finished('main') && finished('dashboard'))) {
      if (!app.running) throw new Error(`tavelin exited during start-up:\n${app.tail()}`);
      if (Date.now() > deadline) throw new Error(`the pages did not load:\n${app.tail()}`);
      await sleep(50);
    }
    await sleep(3_000);
    threads.stop();
    driver = await startDriver({ env, target: `127.0.0.1:${app.inspectorPort}` });
    session = await Session.create(driver, { attach: true });
    const overlay = await marksOf(session, 'main', 'bar');
    const dashboard = await marksOf(session, 'dashboard', 'route');
    return {
      frame: overlay.frame - app.startedAt,
      bar: overlay.bar - app.startedAt,
      route: dashboard.route - dashboard.navigation,
      uiAtFrame: threads.at(overlay.frame).ui,
      webAtFrame: threads.at(overlay.frame).web,
      webAtBar: threads.at(overlay.bar).web,
      webAtRoute: threads.at(dashboard.route).web,
    };
  } finally {
    threads.stop();
    if (session) await session.delete().catch(() => {});
    await app.stop();
    if (driver) await driver.stop();
  }
}

async function bareOnce() {
  const bare = await startBare({ windows: 1, profile: 'bench-startup-bare' });
  const threads = watchThreads(bare.pid);
  try {
    const [frame] = await bare.firstFrames();
    await sleep(100);
    const cpu = threads.at(frame.at);
    return { frame: frame.at - bare.startedAt, route: frame.sinceNavigation, uiAtFrame: cpu.ui, webAtFrame: cpu.web };
  } finally {
    threads.stop();
    await bare.stop();
  }
}

const srv = await startServer();
try {
  // Signed in once; every start after that finds the session in the profile.
  const first = await startTavelin({ profile: 'bench-startup', env: srv.appEnv });
  try {
    await signIn(first.session, srv, 'bench@example.com');
  } finally {
    await first.stop();
  }
  const env = { ...profileEnv('bench-startup'), ...srv.appEnv };
  // One start of each to warm the file cache, not counted.
  await bareOnce();
  await tavelinOnce(env);

  const bare = [];
  const tavelin = [];
  for (let i = 0; i < ROUNDS; i++) {
    // Turn about, so a drift of the machine's load falls on both alike.
    if (i % 2 === 0) {
      bare.push(await bareOnce());
      tavelin.push(await tavelinOnce(env));
    } else {
      tavelin.push(await tavelinOnce(env));
      bare.push(await bareOnce());
    }
  }

  const m = (runs, key) => median(runs.map((r) => r[key]));
  const ms = (v) => `${v.toFixed(0).padStart(5)} ms`;
  const row = (name, value, base) => console.log(`${name.padEnd(44)} ${ms(value)}${base === undefined ? '' : `   bare ${ms(base)}   ${(value / base).toFixed(2)}x`}`);
  console.log(`tavelin start-up beside a bare WebKitGTK window: ${TAVELIN_BIN}`);
  console.log(`signed in, warm profile; medians of ${ROUNDS} starts of each, taken in turns\n`);
  row('overlay first frame (from spawn)', m(tavelin, 'frame'), m(bare, 'frame'));
  row('overlay bar shown (from spawn)', m(tavelin, 'bar'), m(bare, 'frame'));
  row('dashboard first route (from navigation)', m(tavelin, 'route'), m(bare, 'route'));
  console.log('\nmain-thread processor time used by then (both windows share the web process):');
  row('program, by the overlay first frame', m(tavelin, 'uiAtFrame'), m(bare, 'uiAtFrame'));
  row('web process, by the overlay first frame', m(tavelin, 'webAtFrame'), m(bare, 'webAtFrame'));
  row('web process, by the overlay bar', m(tavelin, 'webAtBar'), m(bare, 'webAtFrame'));
  row('web process, by the dashboard first route', m(tavelin, 'webAtRoute'), m(bare, 'webAtFrame'));
  console.log(`\nper start (overlay frame / bar / route; bare frame / route):`);
  for (let i = 0; i < ROUNDS; i++) {
    const t = tavelin[i];
    const b = bare[i];
    console.log(`  ${[t.frame, t.bar, t.route].map((v) => v.toFixed(0)).join(' / ')};  ${[b.frame, b.route].map((v) => v.toFixed(0)).join(' / ')}`);
  }
} finally {
  await srv.stop();
}
