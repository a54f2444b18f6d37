// Where the start-up time goes: the debug log's milestones, the helper processes' start times
// and the overlay page's own timings, all on the wall clock and relative to the spawn.
//   tests/e2e/run.sh BUILD_DIR --exec node bench/shell/startup_trace.mjs
// Environment: TRACE_STARTS (default 5). Each start uses a fresh profile, then starts once more
// on that profile (the warm start users see every day). Prints the median of each milestone.
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { readFileSync, readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { median } from '../lib/stats.mjs';

const STARTS = Number(process.env.TRACE_STARTS ?? 5);
if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through tests/e2e/run.sh --exec)');
  process.exit(2);
}

// Name and start (clock ticks of 10 ms since boot) of a process and of its descendants.
function descendants(root) {
  const procs = [];
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const name = stat.slice(stat.indexOf('(') + 1, close);
      const f = stat.slice(close + 2).split(' ');
      procs.push({ pid: Number(d), ppid: Number(f[1]), name, start: Number(f[19]) * 10 });
    } catch {
      // The process ended while the list was read.
    }
  }
  const out = procs.filter((p) => p.pid === root);
  const walk = (pid) => {
    for (const p of procs.filter((q) => q.ppid === pid)) {
      out.push(p);
      walk(p.pid);
    }
  };
  walk(root);
  return out;
}

const PAGE_SCRIPT = `
  const m = performance.getEntriesByName('tavelin:first-frame')[0];
  if (!m) return null;
  const nav = performance.getEntriesByType('navigation')[0] || {};
  const o = performance.timeOrigin;
  const res = performance.getEntriesByType('resource').map((r) =>
    ({ name: r.name.replace(/^.*\\//, ''), start: o + r.startTime, end: o + r.responseEnd }));
  const paint = performance.getEntriesByType('paint').map((p) => ({ name: p.name, at: o + p.startTime }));
  return { origin: o, frame: o + m.startTime, responseStart: o + nav.responseStart, responseEnd: o + nav.responseEnd,
           domInteractive: o + nav.domInteractive, dcl: o + nav.domContentLoadedEventEnd, res, paint };`;

async function once(profile) {
  const run = await startTavelin({ profile, env: { TAVELIN_LOG: 'debug' } });
  try {
    const t0 = run.app.startedAt;
    const procs = descendants(run.app.pid);
    const s = run.session;
    await s.switchToLabel('main');
    let page = null;
    for (let i = 0; i < 100 && !page; i++) {
      page = await s.executeSync(PAGE_SCRIPT);
      if (!page) await sleep(50);
    }
    if (!page) throw new Error('no first frame');
    const marks = {};
    const put = (k, v) => {
      if (v && !(k in marks)) marks[k] = v - t0;
    };
    for (const line of run.app.stdout.split('\n')) {
      const m = line.match(/^(\S+Z) DEBUG (\S+): (.*)$/) ?? line.match(/^(\S+Z) INFO (\S+): (.*)$/);
      if (!m) continue;
      const at = Date.parse(m[1]) + Number(m[1].match(/\.\d{3}(\d{3})/)?.[1] ?? 0) / 1000;
      const text = m[3].replace(/ (path|data|assets|automation|applied_migrations|description)=\S+/g, '');
      put(text, at);
    }
    // Process start times are in 10 ms steps; the program's own is taken as the spawn.
    const [self, ...helpers] = procs;
    helpers.forEach((p, i) => put(`process ${p.name} #${i} started (±10)`, t0 + p.start - self.start));
    put('page: navigation start', page.origin);
    put('page: response start', page.responseStart);
    put('page: DOM interactive', page.domInteractive);
    put('page: DOMContentLoaded', page.dcl);
    for (const r of page.res) put(`page: ${r.name} loaded`, r.end);
    for (const p of page.paint) put(`page: ${p.name}`, p.at);
    put('page: first frame', page.frame);
    return marks;
  } finally {
    await run.stop();
  }
}

const fresh = [];
const warm = [];
for (let i = 0; i < STARTS; i++) {
  fresh.push(await once(`trace-${i}`));
  warm.push(await once(`trace-${i}`));
}

function table(title, runs) {
  console.log(`\n${title} (median of ${runs.length}, ms after spawn)`);
  const keys = new Map();
  for (const r of runs) for (const [k, v] of Object.entries(r)) (keys.get(k) ?? keys.set(k, []).get(k)).push(v);
  const rows = [...keys].map(([k, vs]) => [k, median(vs), vs.length]).sort((a, b) => a[1] - b[1]);
  for (const [k, v, n] of rows) console.log(`${v.toFixed(1).padStart(8)}  ${k}${n < runs.length ? ` (${n}/${runs.length})` : ''}`);
}
table('fresh profile', fresh);
table('warm profile', warm);
