// The overlay's copilot panel under a streamed answer, measured as bench/web/web.bench.mjs
// measures Markdown: main-thread time read from /proc, the longest frame and task charged with
// the main thread's own work.
//   bench/web/run.sh [BUILD_DIR]      (runs this after web.bench.mjs)
// Environment: BENCH_PANEL_ROUNDS (default 3), BENCH_PANEL_PIECES (1000), BENCH_PANEL_PIECE_MS
// (10), BENCH_WORDS (4000).
//
// The program signs in against the local server and listens; one spoken question (espeak-ng into
// the test sink) starts the conversation, then each round asks "Answer now" and the server
// streams an answer of BENCH_WORDS words (the benchmark's usual mix of blocks) in
// BENCH_PANEL_PIECES pieces BENCH_PANEL_PIECE_MS apart. A round runs from the click until the
// answer is stored in the conversation. The main thread's time over the same stretch of an idle
// window just before (the panel listening, nothing streaming) is taken off, so "per piece" is
// what the stream itself cost.
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { eventually } from '../../tests/e2e/lib/eventually.mjs';
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { signIn } from '../../tests/e2e/lib/signIn.mjs';
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';
import { pageProcess, watchMainThread } from './mainThread.mjs';

const env = (name, fallback) => Number(process.env[name] ?? fallback);
const ROUNDS = env('BENCH_PANEL_ROUNDS', 3);
const PIECES = env('BENCH_PANEL_PIECES', 1000);
const PIECE_MS = env('BENCH_PANEL_PIECE_MS', 10);
const WORDS = env('BENCH_WORDS', 4000);
const IDLE_MS = 3000;

if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/web/run.sh)');
  process.exit(2);
}

// The answer and its pieces, as the Markdown benchmark makes them.
const source = readFileSync(fileURLToPath(new URL('./web.bench.mjs', import.meta.url)), 'utf8');
const { answer, pieces } = new Function(`${source.slice(source.indexOf('function answer('), source.indexOf('// Streams one answer'))}; return { answer, pieces };`)();

const sse = (texts, delayMs = 0) => ({
  status: 200,
  headers: { 'Content-Type': 'text/event-stream' },
  pieces: [...texts.map((t) => ({ data: `data: ${JSON.stringify({ choices: [{ delta: { content: t } }] })}\n\n`, delayMs })), { data: 'data: [DONE]\n\n' }],
});

// Records frames and stalls of the page's main thread for IDLE_MS, then clicks "Answer now" and
// records until the answer carrying `marker` is stored in the conversation.
const ROUND = `
const [marker, idleMs, done] = arguments;
(async () => {
  let live = true;
  const frames = [];
  const tick = (t) => { frames.push(t); if (live) requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  const stalls = [];
  let lastProbe = performance.now();
  const probe = () => {
    const now = performance.now();
    if (now - lastProbe > 25) stalls.push([lastProbe, now]);
    lastProbe = now;
    if (live) setTimeout(probe, 5);
  };
  setTimeout(probe, 5);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const tIdle = performance.now();
  await sleep(idleMs);
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Answer now');
  if (!button) throw new Error('no "Answer now" button');
  const t0 = performance.now();
  button.click();
  const stored = () => {
    const thread = document.querySelector('[data-testid="thread-transcript"]');
    return thread && !thread.querySelector('[data-testid="live-transcript"]') && thread.textContent.includes(marker);
  };
  while (!stored()) {
    if (performance.now() - t0 > 120000) throw new Error('the answer was not stored within two minutes');
    await sleep(10);
  }
  const tEnd = performance.now();
  live = false;
  return { origin: performance.timeOrigin, tIdle, t0, tEnd, frames, stalls };
})().then(done, (e) => done({ error: String(e && e.stack || e) }));`;

function figures(res, main) {
  const epoch = (t) => res.origin + t;
  const work = (a, b) => main.between(epoch(a), epoch(b)).run;
  const inStream = ([a]) => a >= res.t0 && a < res.tEnd;
  const frames = res.frames
    .slice(1)
    .map((t, i) => [res.frames[i], t])
    .filter(inStream)
    .map(([a, b]) => ({ wall: b - a, run: work(a, b) }));
  const longest = frames.reduce((x, f) => (f.wall > x.wall ? f : x), { wall: 0, run: 0 });
  const idleRate = work(res.tIdle, res.t0) / (res.t0 - res.tIdle);
  const run = work(res.t0, res.tEnd);
  const own = run - idleRate * (res.tEnd - res.t0);
  return {
    wall: res.tEnd - res.t0,
    run,
    perPiece: (own / PIECES) * 1000,
    idlePerSecond: idleRate * 1000,
    longestFrame: longest.wall,
    longestFrameRun: longest.run,
    busiestFrame: Math.max(0, ...frames.map((f) => f.run)),
    over50Run: frames.filter((f) => f.run > 50).length,
    frames: frames.length,
    longestTask: Math.max(0, ...res.stalls.filter(inStream).map(([a, b]) => work(a, b))),
  };
}

const run = promisify(execFile);
const speech = mkdtempSync(join(tmpdir(), 'tavelin-bench-panel-'));
const wav = join(speech, 'question.wav');
await run('espeak-ng', ['-w', wav, 'What is your current role?'], { timeout: 20_000 });

const srv = await startServer();
let app;
const rounds = [];
try {
  app = await startTavelin({ profile: 'bench-panel', env: srv.appEnv });
  const s = app.session;
  await signIn(s, srv, 'bench-panel@example.com');
  await s.switchToLabel('main', 15_000);
  await s.waitFor('[data-testid="listen-toggle"]', 20_000);
  await s.request('POST', '/timeouts', { script: 600_000 });
  await srv.control.script('chat', sse(['[SKIP]']));
  await s.click(await s.find('[data-testid="listen-toggle"]'));
  await eventually(async () => (await s.executeSync('return document.querySelector(\'[data-testid="listen-toggle"]\').getAttribute("aria-pressed");')) === 'true', {
    what: 'listening',
  });
  await sleep(1500);
  // One question heard and answered, so the panel holds a conversation to answer in.
  await srv.control.script('stt', { status: 200, body: { transcript: 'What is your current role?' } });
  await srv.control.script('chat', sse(['[ANSWER: Current role]\n', 'The first answer.']));
  await run('paplay', ['--device=speakers', wav], { timeout: 30_000 });
  await eventually(async () => s.executeSync(`return !!document.querySelector('[data-testid="copilot-panel"]')?.textContent.includes('The first answer.');`), {
    what: 'the first answer in the panel',
    timeoutMs: 30_000,
  });
  // Background jobs run a few seconds after the conversation's last change.
  await sleep(5000);
  const pid = await pageProcess(app.app.pid, s);
  for (let round = 0; round < ROUNDS + 1; round++) {
    const marker = `The stream of round ${round} ends here.`;
    const parts = pieces(`${answer(WORDS, round + 1)}\n\n${marker}`, PIECES);
    await srv.control.script('chat', sse(parts, PIECE_MS));
    const main = watchMainThread(pid);
    try {
      const res = await s.executeAsync(ROUND, [marker, IDLE_MS], 600_000);
      if (res.error) throw new Error(res.error);
      // The first round also loads what a first answer loads; it does not count.
      if (round > 0) rounds.push(figures(res, main));
    } finally {
      main.stop();
    }
    await sleep(5000);
  }
} finally {
  await app?.stop();
  await srv.stop();
}

const fmt = (ms) => `${ms.toFixed(0)}`.padStart(6);
const line = (name, xs, unit = 'ms') =>
  console.log(`  ${name.padEnd(58)} median ${fmt(median(xs))} ${unit}  min ${fmt(Math.min(...xs))} ${unit}  max ${fmt(Math.max(...xs))} ${unit}`);
console.log(`overlay copilot panel, "Answer now" streaming ${WORDS} words in ${PIECES} pieces ${PIECE_MS} ms apart (${rounds.length} rounds)`);
line(
  'click -> answer stored (page clock)',
  rounds.map((r) => r.wall),
);
line(
  'main-thread time',
  rounds.map((r) => r.run),
);
line(
  'main-thread time per piece, idle share taken off',
  rounds.map((r) => r.perPiece),
  'us',
);
line(
  '  idle main-thread time per second (taken off)',
  rounds.map((r) => r.idlePerSecond),
);
line(
  'longest frame',
  rounds.map((r) => r.longestFrame),
);
line(
  '  main-thread time inside it',
  rounds.map((r) => r.longestFrameRun),
);
line(
  'most main-thread time in one frame',
  rounds.map((r) => r.busiestFrame),
);
line(
  'longest task (main-thread time)',
  rounds.map((r) => r.longestTask),
);
console.log(`  frames with over 50 ms of main-thread time: ${rounds.map((r) => r.over50Run).join(', ')} of ${rounds.map((r) => r.frames).join(', ')}`);
