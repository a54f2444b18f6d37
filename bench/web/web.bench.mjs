// Figures of the web interface, measured in the real web view of the program.
//   bench/web/run.sh [BUILD_DIR]      (starts the virtual display, then this script)
// Environment: BENCH_ROUNDS (default 3), BENCH_COLD (2), BENCH_PACED_ROUNDS (2),
// BENCH_PACE_MS (20), BENCH_WORDS (4000), BENCH_PIECES (1000), BENCH_STARTS (5).
//
// Streamed answer: an answer of BENCH_WORDS words (paragraphs, lists, code, tables, math, a
// diagram) arrives in BENCH_PIECES pieces cut at arbitrary places and is handed to the Markdown
// renderer as a page does while an answer streams; then it is marked finished. The page keeps
// the newest text in view, as a conversation does, so the diagram is drawn where a reader sees
// it. Every round streams a slightly different answer (other words, numbers and diagram
// labels), so nothing a renderer keeps from an earlier answer is taken for speed.
// - back to back: each piece in its own task, with no pause (faster than any network): the
//   worst case for the longest frame;
// - paced: one piece every BENCH_PACE_MS, about the pace of a fast model;
// - first answer: back to back, in a freshly loaded page that has been open for a few seconds,
//   once as it is and once in a page that called preloadMarkdown() when it opened (as a page
//   that shows streamed answers does); the preloading's own cost is reported too.
// Figures, from the first piece until the finished answer is on the page (nothing being drawn
// or changing any more):
// - main-thread time: what the web process's main thread ran, read from /proc; the page's
//   clock (coarsened by WebKit to about 1 ms) alone would also count the time it waited for a
//   processor on a busy machine;
// - longest frame: the largest gap between two animation frames, and the main-thread time
//   inside it;
// - longest task: the largest stretch in which a short timer of the page could not run,
//   charged with the main-thread time inside it.
// "while streaming" ends with the last piece; "after" covers finishing (the controls, a diagram
// drawn once the answer has settled).
// Dashboard start: from the dashboard page's navigation start (its window was created just
// before) to the first frame that shows its routed page ("tavelin:first-route").
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';
import { pageProcess, watchMainThread } from './mainThread.mjs';

const env = (name, fallback) => Number(process.env[name] ?? fallback);
const ROUNDS = env('BENCH_ROUNDS', 3);
const COLD = env('BENCH_COLD', 2);
const PACED_ROUNDS = env('BENCH_PACED_ROUNDS', 2);
const PACE_MS = env('BENCH_PACE_MS', 20);
const WORDS = env('BENCH_WORDS', 4000);
const PIECES = env('BENCH_PIECES', 1000);
const STARTS = env('BENCH_STARTS', 5);
// How long a freshly loaded page is open before its first answer arrives.
const OPEN_BEFORE_ANSWER_MS = 3000;
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/web/run.sh)');
  process.exit(2);
}

const fmt = (ms) => `${ms.toFixed(0)} ms`.padStart(8);
const line = (name, xs) => console.log(`  ${name.padEnd(58)} median ${fmt(median(xs))}  min ${fmt(Math.min(...xs))}  max ${fmt(Math.max(...xs))}`);

// A long answer of the kinds of blocks answers hold; `seed` changes its words and numbers.
function answer(words, seed) {
  const vocabulary = 'the team shipped a small change to the service so that latency under load stays flat while we measure'.split(' ');
  let n = seed * 5;
  const w = (k) => Array.from({ length: k }, () => vocabulary[n++ % vocabulary.length]).join(' ');
  const blocks = ['## Summary', `${w(50)}.`];
  let section = 0;
  const count = () => blocks.join('\n\n').split(/\s+/).length;
  while (count() < words) {
    section += 1;
    const s = section + seed;
    blocks.push(`### Part ${section}`, `${w(40)}, **${w(3)}** and *${w(2)}*.`);
    blocks.push(['-', '-', '-', '-'].map((b) => `${b} ${w(8)}`).join('\n'));
    if (section % 3 === 0) blocks.push('```ts\n' + Array.from({ length: 6 }, (_, i) => `const v${i} = compute("${w(2)}", ${i + s});`).join('\n') + '\n```');
    if (section % 4 === 0) blocks.push(`| metric | before | after |\n|---|---|---|\n| p50 | ${s} ms | ${s - 1} ms |\n| p99 | ${s * 3} ms | ${s * 2} ms |`);
    if (section % 5 === 0) blocks.push(`The cost is $$O(n \\log n + ${s})$$ for ${w(4)}.`);
    if (section === 6) blocks.push(`\`\`\`mermaid\nflowchart TD\nA[Client ${seed}] --> B[Edge / CDN]\nB --> C[Service]\nC --> D[(Database)]\n\`\`\``);
  }
  return blocks.join('\n\n');
}

function pieces(text, count) {
  const cut = (i) => Math.round((text.length * i) / count);
  return Array.from({ length: count }, (_, i) => text.slice(cut(i), cut(i + 1)));
}

// Streams one answer into a new renderer; returns the page's own times (page clock) for the
// benchmark to charge with main-thread time.
const STREAM_SCRIPT = `
const [modulePath, parts, paceMs, done] = arguments;
(async () => {
  const m = await import(modulePath);
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;inset:0;overflow:auto;padding:16px;background:var(--color-bg)';
  document.body.appendChild(host);
  const md = m.mountMarkdown(host);
  let live = true;
  const frames = [];
  const tick = (t) => {
    frames.push(t);
    host.scrollTop = host.scrollHeight;
    if (live) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  // Long tasks: a timer due every 5 ms runs again as soon as the main thread lets it (a
  // tighter loop would keep the page from ever being idle).
  const stalls = [];
  let lastProbe = performance.now();
  const probe = () => {
    const now = performance.now();
    if (now - lastProbe > 25) stalls.push([lastProbe, now]);
    lastProbe = now;
    if (live) setTimeout(probe, 5);
  };
  setTimeout(probe, 5);
  let lastChange = performance.now();
  const observer = new MutationObserver(() => { lastChange = performance.now(); });
  observer.observe(host, { subtree: true, childList: true, attributes: true, characterData: true });
  // Back to back: one piece per task, without the browser's minimum timer delay.
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()?.();
  const nextTask = () => new Promise((r) => { waiting.push(r); channel.port2.postMessage(0); });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  let text = '';
  const t0 = performance.now();
  for (let i = 0; i < parts.length; i++) {
    text += parts[i];
    md.update(text, true);
    if (paceMs > 0) await sleep(Math.max(0, t0 + (i + 1) * paceMs - performance.now()));
    else await nextTask();
  }
  const tLast = performance.now();
  md.update(text, false);
  // Finished: shown as done, the end of the text on the page, no diagram being drawn (one out
  // of view is drawn when it is scrolled to), and nothing changed for half a second.
  const tail = text.slice(-40).replace(/[^A-Za-z ]/g, '').trim().split(' ').pop();
  for (;;) {
    const settled = !host.querySelector('[data-streaming]') && host.textContent.includes(tail) && !host.textContent.includes('Loading diagram');
    if (settled && performance.now() - lastChange > 500) break;
    if (performance.now() - tLast > 60000) throw new Error('the answer did not settle within a minute');
    await sleep(20);
  }
  live = false;
  observer.disconnect();
  const tEnd = Math.max(lastChange, tLast);
  const diagrams = host.querySelectorAll('[aria-label="Mermaid chart"] svg').length;
  md.unmount();
  host.remove();
  return { origin: performance.timeOrigin, t0, tLast, tEnd, frames, stalls, diagrams };
})().then(done, (e) => done({ error: String(e && e.stack || e) }));`;

// Preloads the renderer as a page does when it opens; returns the page's times of it.
const PRELOAD_SCRIPT = `
const [modulePath, done] = arguments;
(async () => {
  const stalls = [];
  let live = true;
  let lastProbe = performance.now();
  const probe = () => {
    const now = performance.now();
    if (now - lastProbe > 25) stalls.push([lastProbe, now]);
    lastProbe = now;
    if (live) setTimeout(probe, 5);
  };
  setTimeout(probe, 5);
  const t0 = performance.now();
  const m = await import(modulePath);
  await m.preloadMarkdown();
  const tEnd = performance.now();
  live = false;
  return { origin: performance.timeOrigin, t0, tEnd, stalls };
})().then(done, (e) => done({ error: String(e && e.stack || e) }));`;

function preloadFigures(res, main) {
  const epoch = (t) => res.origin + t;
  return {
    wall: res.tEnd - res.t0,
    run: main.between(epoch(res.t0), epoch(res.tEnd)).run,
    longestTask: Math.max(0, ...res.stalls.map(([a, b]) => main.between(epoch(a), epoch(b)).run)),
  };
}

// The figures of one round, from the page's times and the main thread's record.
function figures(res, main) {
  const epoch = (t) => res.origin + t;
  const work = (a, b) => main.between(epoch(a), epoch(b)).run;
  // A frame or stall belongs to the part in which it began.
  const spans = (list, from, to) => list.filter(([a]) => a >= from && a < to).map(([a, b]) => ({ wall: b - a, run: work(a, b) }));
  const frameGaps = res.frames.slice(1).map((t, i) => [res.frames[i], t]);
  const part = (from, to) => {
    const frames = spans(frameGaps, from, to);
    const tasks = spans(res.stalls, from, to);
    const longest = frames.reduce((a, f) => (f.wall > a.wall ? f : a), { wall: 0, run: 0 });
    return {
      longestFrame: longest.wall,
      longestFrameRun: longest.run,
      busiestFrame: Math.max(0, ...frames.map((f) => f.run)),
      over50: frames.filter((f) => f.wall > 50).length,
      over50Run: frames.filter((f) => f.run > 50).length,
      longestTask: Math.max(0, ...tasks.map((t) => t.run)),
      frames: frames.length,
    };
  };
  const total = main.between(epoch(res.t0), epoch(res.tEnd));
  return {
    wall: res.tEnd - res.t0,
    run: total.run,
    wait: total.wait,
    streaming: part(res.t0, res.tLast),
    after: part(res.tLast, res.tEnd),
    diagrams: res.diagrams,
  };
}

function report(title, rounds) {
  if (rounds.length === 0) return;
  console.log(title);
  line(
    'to finished (page clock)',
    rounds.map((r) => r.wall),
  );
  line(
    'main-thread time',
    rounds.map((r) => r.run),
  );
  line(
    '  besides, waiting for a processor (not counted)',
    rounds.map((r) => r.wait),
  );
  for (const [name, key] of [
    ['while streaming', 'streaming'],
    ['after the last piece', 'after'],
  ]) {
    line(
      `longest frame ${name}`,
      rounds.map((r) => r[key].longestFrame),
    );
    line(
      '  main-thread time inside it',
      rounds.map((r) => r[key].longestFrameRun),
    );
    line(
      `most main-thread time in one frame ${name}`,
      rounds.map((r) => r[key].busiestFrame),
    );
    line(
      `longest task ${name} (main-thread time)`,
      rounds.map((r) => r[key].longestTask),
    );
    console.log(
      `  frames over 50 ms ${name}: ${rounds.map((r) => r[key].over50).join(', ')} of ${rounds.map((r) => r[key].frames).join(', ')}; ` +
        `with over 50 ms of main-thread time: ${rounds.map((r) => r[key].over50Run).join(', ')}`,
    );
  }
  console.log(`  diagrams drawn per round: ${rounds.map((r) => r.diagrams).join(', ')}`);
}

async function streamed() {
  const manifest = JSON.parse(readFileSync(path.join(ROOT, 'web/dist/.vite/manifest.json'), 'utf8'));
  const modulePath = `/${manifest['src/ui/markdown/standalone.tsx'].file}`;
  const sample = answer(WORDS, 0);
  console.log(
    `streamed answer: ${sample.split(/\s+/).length} words, ${sample.length} characters, ${PIECES} pieces; ` +
      `load average ${loadavg()
        .map((l) => l.toFixed(1))
        .join(' ')}`,
  );
  const run = await startTavelin({ profile: 'bench-web' });
  const results = { cold: [], preloaded: [], preloading: [], back: [], paced: [] };
  let seed = 1;
  try {
    const s = run.session;
    await s.switchToLabel('dashboard');
    // A round takes longer than the driver's usual limit for a script.
    const allowLongScripts = () => s.request('POST', '/timeouts', { script: 600_000 });
    await allowLongScripts();
    // A navigation may move the page into another web process: look again after each.
    let pid = await pageProcess(run.app.pid, s);
    const round = async (paceMs) => {
      const main = watchMainThread(pid);
      try {
        const res = await s.executeAsync(STREAM_SCRIPT, [modulePath, pieces(answer(WORDS, seed++), PIECES), paceMs], 600_000);
        if (res.error) throw new Error(res.error);
        return figures(res, main);
      } finally {
        main.stop();
      }
    };
    const url = await s.url();
    const freshPage = async () => {
      await s.navigate(url);
      await allowLongScripts();
      pid = await pageProcess(run.app.pid, s);
    };
    for (let i = 0; i < COLD; i++) {
      await freshPage();
      await sleep(OPEN_BEFORE_ANSWER_MS);
      results.cold.push(await round(0));
      await freshPage();
      const main = watchMainThread(pid);
      const opened = performance.now();
      try {
        const res = await s.executeAsync(PRELOAD_SCRIPT, [modulePath], 600_000);
        if (res.error) throw new Error(res.error);
        results.preloading.push(preloadFigures(res, main));
      } finally {
        main.stop();
      }
      await sleep(Math.max(0, OPEN_BEFORE_ANSWER_MS - (performance.now() - opened)));
      results.preloaded.push(await round(0));
    }
    // The renderer, its highlighter and typesetter are loaded by now; one more round settles
    // the engine's compiled code before the rounds that count.
    await round(0);
    for (let r = 0; r < ROUNDS; r++) results.back.push(await round(0));
    for (let r = 0; r < PACED_ROUNDS; r++) results.paced.push(await round(PACE_MS));
  } finally {
    await run.stop();
  }
  return results;
}

async function dashboardStart(profile) {
  const run = await startTavelin({ profile });
  try {
    const s = run.session;
    await s.switchToLabel('dashboard');
    for (let tries = 0; tries < 200; tries++) {
      const t = await s.executeSync(`const m = performance.getEntriesByName('tavelin:first-route')[0]; return m ? m.startTime : null;`);
      if (t !== null) return t;
      await sleep(50);
    }
    throw new Error('the dashboard never reported its first painted route');
  } finally {
    await run.stop();
  }
}

console.log(`tavelin web benchmark: ${TAVELIN_BIN}`);
const results = await streamed();
report(`${PIECES} pieces back to back (${results.back.length} rounds)`, results.back);
report(`${PIECES} pieces, one every ${PACE_MS} ms (${results.paced.length} rounds)`, results.paced);
report(`first answer, ${PIECES} pieces back to back, in a page open for ${OPEN_BEFORE_ANSWER_MS / 1000} s (${results.cold.length} pages)`, results.cold);
report(`same, in a page that preloaded the renderer when it opened (${results.preloaded.length} pages)`, results.preloaded);
if (results.preloading.length > 0) {
  console.log('preloading the renderer (in those pages, before the answer)');
  line(
    'to done (page clock)',
    results.preloading.map((r) => r.wall),
  );
  line(
    'main-thread time',
    results.preloading.map((r) => r.run),
  );
  line(
    'longest task (main-thread time)',
    results.preloading.map((r) => r.longestTask),
  );
}

if (STARTS > 0) {
  const fresh = [];
  const warm = [];
  for (let i = 0; i < STARTS; i++) {
    fresh.push(await dashboardStart(`bench-dash-${i}`));
    warm.push(await dashboardStart(`bench-dash-${i}`));
  }
  console.log('dashboard window');
  line('created -> first painted route', fresh);
  line('same, warm profile', warm);
}
