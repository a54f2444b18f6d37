// Figures of the web interface, measured in the real web view of the program.
//   bench/web/run.sh [BUILD_DIR]      (starts the virtual display, then this script)
// Environment: BENCH_ROUNDS (default 3), BENCH_WORDS (4000), BENCH_PIECES (1000),
// BENCH_STARTS (default 5).
//
// Streamed answer: an answer of BENCH_WORDS words (paragraphs, lists, code, a table, math, a
// diagram) arrives in BENCH_PIECES pieces cut at arbitrary places, each piece in its own task and
// back to back (faster than any network), handed to the Markdown renderer as a page does while an
// answer streams; then it is marked finished. Figures: the time from the first piece until the
// finished answer is on the page, and the longest frame (the largest gap between two animation
// frames) meanwhile. WebKit coarsens the clock to about 1 ms.
// Dashboard start: from the dashboard page's navigation start (its window was created just
// before) to the first frame that shows its routed page ("tavelin:first-route").
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const WORDS = Number(process.env.BENCH_WORDS ?? 4000);
const PIECES = Number(process.env.BENCH_PIECES ?? 1000);
const STARTS = Number(process.env.BENCH_STARTS ?? 5);
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/web/run.sh)');
  process.exit(2);
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const fmt = (ms) => `${ms.toFixed(1)} ms`.padStart(10);
const line = (name, xs) =>
  console.log(`${name.padEnd(44)} median ${fmt(median(xs))}  min ${fmt(Math.min(...xs))}  max ${fmt(Math.max(...xs))}`);

// A long answer of the kinds of blocks answers hold.
function answer(words) {
  const vocabulary = 'the team shipped a small change to the service so that latency under load stays flat while we measure'.split(' ');
  let n = 0;
  const w = (k) => Array.from({ length: k }, () => vocabulary[n++ % vocabulary.length]).join(' ');
  const blocks = ['## Summary', `${w(50)}.`];
  let section = 0;
  const count = () => blocks.join('\n\n').split(/\s+/).length;
  while (count() < words) {
    section += 1;
    blocks.push(`### Part ${section}`, `${w(40)}, **${w(3)}** and *${w(2)}*.`);
    blocks.push(['-', '-', '-', '-'].map((b) => `${b} ${w(8)}`).join('\n'));
    if (section % 3 === 0) blocks.push('```ts\n' + Array.from({ length: 6 }, (_, i) => `const v${i} = compute("${w(2)}", ${i});`).join('\n') + '\n```');
    if (section % 4 === 0) blocks.push(`| metric | before | after |\n|---|---|---|\n| p50 | ${section} ms | ${section - 1} ms |\n| p99 | ${section * 3} ms | ${section * 2} ms |`);
    if (section % 5 === 0) blocks.push(`The cost is $$O(n \\log n)$$ for ${w(4)}.`);
    if (section === 6) blocks.push('```mermaid\nflowchart TD\nA[Client] --> B[Edge / CDN]\nB --> C[Service]\nC --> D[(Database)]\n```');
  }
  return blocks.join('\n\n');
}

function pieces(text, count) {
  const cut = (i) => Math.round((text.length * i) / count);
  return Array.from({ length: count }, (_, i) => text.slice(cut(i), cut(i + 1)));
}

const STREAM_SCRIPT = `
const [modulePath, parts, done] = arguments;
(async () => {
  const m = await import(modulePath);
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;inset:0;overflow:auto;padding:16px;background:var(--color-bg)';
  document.body.appendChild(host);
  const md = m.mountMarkdown(host);
  let frames = [];
  let streaming = true;
  const tick = (t) => { frames.push(t); if (streaming) requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  // One piece per task, without the browser's minimum timer delay.
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()?.();
  const nextTask = () => new Promise((r) => { waiting.push(r); channel.port2.postMessage(0); });
  let text = '';
  const t0 = performance.now();
  for (const p of parts) {
    text += p;
    md.update(text, true);
    await nextTask();
  }
  md.update(text, false);
  // Finished when the page shows the whole answer as done.
  const tail = text.slice(-40).replace(/[^A-Za-z ]/g, '').trim().split(' ').pop();
  while (host.querySelector('[data-streaming]') || !host.textContent.includes(tail)) await nextTask();
  const wall = performance.now() - t0;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  streaming = false;
  let longest = 0;
  for (let i = 1; i < frames.length; i++) longest = Math.max(longest, frames[i] - frames[i - 1]);
  const over50 = frames.slice(1).filter((f, i) => f - frames[i] > 50).length;
  const blocks = host.querySelectorAll('.tv-md > div > *').length;
  md.unmount();
  host.remove();
  return { wall, longest, over50, frames: frames.length, blocks };
})().then(done, (e) => done({ error: String(e && e.stack || e) }));`;

async function streamed() {
  const manifest = JSON.parse(readFileSync(path.join(ROOT, 'web/dist/.vite/manifest.json'), 'utf8'));
  const modulePath = `/${manifest['src/ui/markdown/standalone.tsx'].file}`;
  const text = answer(WORDS);
  const parts = pieces(text, PIECES);
  console.log(`streamed answer: ${text.split(/\s+/).length} words, ${text.length} characters, ${parts.length} pieces`);
  const run = await startTavelin({ profile: 'bench-web' });
  const rounds = [];
  try {
    const s = run.session;
    await s.switchToLabel('dashboard');
    for (let r = 0; r <= ROUNDS; r++) {
      const res = await s.executeAsync(STREAM_SCRIPT, [modulePath, parts], 300_000);
      if (res.error) throw new Error(res.error);
      // The first round loads the renderer, its highlighter and grammars; it is not counted.
      if (r > 0) rounds.push(res);
    }
  } finally {
    await run.stop();
  }
  return rounds;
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
const rounds = await streamed();
line(`${PIECES} pieces back to back, to finished`, rounds.map((r) => r.wall));
line('longest frame while streaming', rounds.map((r) => r.longest));
console.log(`frames over 50 ms per round: ${rounds.map((r) => r.over50).join(', ')}; frames per round: ${rounds.map((r) => r.frames).join(', ')}`);

const fresh = [];
const warm = [];
for (let i = 0; i < STARTS; i++) {
  fresh.push(await dashboardStart(`bench-dash-${i}`));
  warm.push(await dashboardStart(`bench-dash-${i}`));
}
line('dashboard created -> first painted route', fresh);
line('same, warm profile', warm);
