// The main thread of the web process that runs a page, watched from outside through /proc: the
// time it ran on a processor and the time it waited for one, sampled every couple of
// milliseconds, so that any stretch of the page's own clock can be charged with the work the
// main thread really did. A shared, busy machine stretches frames and tasks by the waiting
// alone; the time run does not depend on it.
import { readFileSync } from 'node:fs';
import { descendantPids, exeOf } from '../../tests/e2e/lib/webdriver.mjs';

// Run time and run-queue wait of a process's main thread, in ms (schedstat counts ns).
function schedstat(pid) {
  const [run, wait] = readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ').map(Number);
  return { run: run / 1e6, wait: wait / 1e6 };
}

// The web process of the session's current page: the one of the program's web processes whose
// main thread runs while the page spins for a moment.
export async function pageProcess(appPid, session) {
  const pids = descendantPids(appPid).filter((p) => (exeOf(p) ?? '').endsWith('WebKitWebProcess'));
  if (pids.length === 0) throw new Error('the program has no web process');
  // On a busy machine the spin gets only part of a processor: the page's process is the one
  // that ran far more than any other, whatever its share.
  let ran = [];
  for (let attempt = 0; attempt < 5; attempt++) {
    const before = pids.map(schedstat);
    await session.executeSync('const t = performance.now(); while (performance.now() - t < 300); return 0;');
    ran = pids.map((p, i) => schedstat(p).run - before[i].run);
    const best = ran.indexOf(Math.max(...ran));
    const others = Math.max(0, ...ran.filter((_, i) => i !== best));
    if (ran[best] >= 50 && ran[best] > 3 * others) return pids[best];
  }
  throw new Error(`no web process stood out running the page's 300 ms spin (${ran.map(Math.round).join(', ')} ms)`);
}

// Samples the main thread of `pid` until stop(); times are epoch milliseconds, the clock a
// page reads as performance.timeOrigin + performance.now().
export function watchMainThread(pid, everyMs = 2) {
  const samples = [];
  const take = () => samples.push({ t: performance.timeOrigin + performance.now(), ...schedstat(pid) });
  take();
  const timer = setInterval(take, everyMs);
  const at = (t) => {
    let hi = samples.findIndex((s) => s.t >= t);
    if (hi === -1) hi = samples.length - 1;
    const lo = Math.max(0, hi - 1);
    const a = samples[lo];
    const b = samples[hi];
    const k = b.t === a.t ? 1 : Math.min(1, Math.max(0, (t - a.t) / (b.t - a.t)));
    return { run: a.run + k * (b.run - a.run), wait: a.wait + k * (b.wait - a.wait) };
  };
  return {
    stop() {
      take();
      clearInterval(timer);
    },
    // Main-thread run time and run-queue wait between two epoch times.
    between(from, to) {
      const a = at(from);
      const b = at(to);
      return { run: b.run - a.run, wait: b.wait - a.wait };
    },
  };
}
