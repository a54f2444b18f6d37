// The live copilot in the real program: from the end of speech in the test sink to the first
// answer piece on screen, and the panel's main-thread time per streamed piece.
//
// Latency rounds. espeak-ng's recording of a question plays into the null sink the overlay
// listens to; the local server answers "stt" and "chat" at once with scripted replies (a new
// transcript and answer each round, so no turn is a duplicate of the one before). The end of
// speech is the start of paplay plus the offset of the recording's last voiced hop (RMS above the
// voice-activity sensitivity), so paplay's own start-up counts against us, never for us. The
// parts come from the engine's timing marks and the server's request log, on the one machine
// clock:
//   segment event  end of speech -> the page has the segment (holds the configured silence)
//   STT            segment -> heard line committed (the hosted "stt" round trip)
//   turn wait      heard line -> answer request (the turn grouping's configured wait after a
//                  sentence end)
//   chat           answer request -> first piece read by the page
//   first render   first piece read -> the answer's text in the panel and a frame painted
// Own time = total - configured silence - configured turn wait.
//
// Streaming round. An "Answer now" with a long answer of many small pieces; a probe loop of
// posted messages runs on the page's main thread during an idle window and during the stream,
// and the main thread's busy time is the share of probe turns the stream took away. Busy time
// per piece = busy time / pieces.
//
// Environment: TAVELIN_BIN (set by the harness), BENCH_ROUNDS (default 10), BENCH_PIECES (300),
// BENCH_PIECE_MS (10).
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { eventually } from '../../tests/e2e/lib/eventually.mjs';
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { signIn } from '../../tests/e2e/lib/signIn.mjs';
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 10);
const PIECES = Number(process.env.BENCH_PIECES ?? 300);
const PIECE_MS = Number(process.env.BENCH_PIECE_MS ?? 10);
const EMAIL = 'bench-copilot@example.com';
// The interface's voice-activity defaults (the page sends them with every start).
const SILENCE_CHUNKS = 24;
const HOP_SIZE = 1024;
const SENSITIVITY_RMS = 0.008;
// The turn grouping's wait after a fragment that ends a sentence.
const SENTENCE_GAP_MS = 700;
// Background jobs run 3-4 s after the conversation's last change; rounds wait them out so the
// answer request is the next chat request.
const SETTLE_MS = 5_000;

if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/copilot/run.sh)');
  process.exit(2);
}

const run = promisify(execFile);
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const fmt = (xs) => `median ${median(xs).toFixed(0)} ms (min ${Math.min(...xs).toFixed(0)}, p90 ${quantile(xs, 0.9).toFixed(0)}, max ${Math.max(...xs).toFixed(0)})`;

const sse = (texts, delayMs = 0) => ({
  status: 200,
  headers: { 'Content-Type': 'text/event-stream' },
  pieces: [...texts.map((t) => ({ data: `data: ${JSON.stringify({ choices: [{ delta: { content: t } }] })}\n\n`, delayMs })), { data: 'data: [DONE]\n\n' }],
});

// A 16-bit PCM WAV: its rate, and the end of its last hop whose RMS reaches the sensitivity.
function voicedEnd(path) {
  const b = readFileSync(path);
  let at = 12;
  let rate = 0;
  let channels = 1;
  let data = null;
  while (at + 8 <= b.length) {
    const id = b.toString('ascii', at, at + 4);
    let size = b.readUInt32LE(at + 4);
    if (id === 'fmt ') {
      channels = b.readUInt16LE(at + 10);
      rate = b.readUInt32LE(at + 12);
    } else if (id === 'data') {
      size = Math.min(size, b.length - at - 8);
      data = b.subarray(at + 8, at + 8 + size);
      break;
    }
    at += 8 + size + (size & 1);
  }
  if (!data || !rate) throw new Error(`${path} is no PCM WAV`);
  const frames = Math.floor(data.length / 2 / channels);
  let last = 0;
  for (let start = 0; start < frames; start += HOP_SIZE) {
    const end = Math.min(frames, start + HOP_SIZE);
    let sum = 0;
    for (let i = start; i < end; i++) {
      const v = data.readInt16LE(i * 2 * channels) / 32768;
      sum += v * v;
    }
    if (Math.sqrt(sum / (end - start)) >= SENSITIVITY_RMS) last = end;
  }
  return { rate, voicedEndMs: (last / rate) * 1000, durationMs: (frames / rate) * 1000 };
}

// The rate the capture delivered, from the header of the WAV the page sent to "stt".
function sttRate(request) {
  const b = Buffer.from(request.bodyBase64 ?? '', 'base64');
  return b.length >= 28 && b.toString('ascii', 0, 4) === 'RIFF' ? b.readUInt32LE(24) : 0;
}

// In the overlay page: waits for `marker` in the panel, then for the next frame to be painted;
// gives that moment and the engine's timing marks, as wall-clock milliseconds.
const SEEN = `
const [marker, names, done] = arguments;
const epoch = (m) => (m ? performance.timeOrigin + m.startTime : null);
const marks = () => Object.fromEntries(Object.entries(names).map(([k, n]) => [k, epoch(performance.getEntriesByName(n, 'mark').at(-1))]));
const has = () => document.querySelector('[data-testid="copilot-panel"]')?.textContent.includes(marker);
const painted = () => requestAnimationFrame(() => {
  const ch = new MessageChannel();
  ch.port1.onmessage = () => done({ ok: true, shownAt: Date.now(), marks: marks() });
  ch.port2.postMessage(0);
});
if (has()) painted();
else {
  const timer = setTimeout(() => { observer.disconnect(); done({ ok: false, error: 'no answer in the panel', marks: marks() }); }, 15000);
  const observer = new MutationObserver(() => {
    if (!has()) return;
    observer.disconnect();
    clearTimeout(timer);
    painted();
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
}`;

// In the overlay page: probe turns per millisecond over an idle window, then during the answer
// that a click on "Answer now" streams, until `marker` is in the stored answer.
const PROBE = `
const [marker, idleMs, done] = arguments;
const ch = new MessageChannel();
let turns = 0;
let on = true;
ch.port1.onmessage = () => { turns++; if (on) ch.port2.postMessage(0); };
const frames = [];
const frame = (t) => { frames.push(t); if (on) requestAnimationFrame(frame); };
requestAnimationFrame(frame);
const window_ = (until) => new Promise((resolve) => {
  const t0 = performance.now();
  const n0 = turns;
  const f0 = frames.length;
  const check = () => {
    if (!until()) return void setTimeout(check, 5);
    const f = frames.slice(Math.max(0, f0 - 1));
    let longest = 0;
    for (let i = 1; i < f.length; i++) longest = Math.max(longest, f[i] - f[i - 1]);
    resolve({ ms: performance.now() - t0, turns: turns - n0, frames: f.length - 1, longestFrame: longest });
  };
  check();
});
(async () => {
  ch.port2.postMessage(0);
  const t0 = performance.now();
  const idle = await window_(() => performance.now() - t0 >= idleMs);
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Answer now');
  if (!button) return { ok: false, error: 'no "Answer now" button' };
  button.click();
  const stored = () => {
    const thread = document.querySelector('[data-testid="thread-transcript"]');
    return thread && !thread.querySelector('[data-testid="live-transcript"]') && thread.textContent.includes(marker);
  };
  const stream = await window_(stored);
  on = false;
  return { ok: true, idle, stream };
})().then(done, (e) => done({ ok: false, error: String(e && e.message || e) }));`;

const speech = mkdtempSync(join(tmpdir(), 'tavelin-bench-copilot-'));
const wav = join(speech, 'question.wav');
await run('espeak-ng', ['-w', wav, 'What is your current role?'], { timeout: 20_000 });
const recording = voicedEnd(wav);

const srv = await startServer();
let app;
try {
  app = await startTavelin({ profile: 'bench-copilot', env: srv.appEnv });
  const s = app.session;
  await signIn(s, srv, EMAIL);
  await s.switchToLabel('main', 15_000);
  await s.waitFor('[data-testid="listen-toggle"]', 20_000);
  const names = await s.executeSync(
    `return { segment: 'tavelin:copilot-segment', heard: 'tavelin:copilot-heard', answerRequest: 'tavelin:copilot-answer-request', firstPiece: 'tavelin:copilot-first-piece' };`,
  );
  await srv.control.script('chat', sse(['[SKIP]']));
  await s.click(await s.find('[data-testid="listen-toggle"]'));
  await eventually(async () => (await s.executeSync('return document.querySelector(\'[data-testid="listen-toggle"]\').getAttribute("aria-pressed");')) === 'true', {
    what: 'listening',
  });
  // The capture needs a moment before the null sink delivers its first samples.
  await sleep(1500);

  const rows = [];
  let rate = 0;
  for (let round = 0; round < ROUNDS + 1; round++) {
    const marker = `Answer ${round} begins`;
    await srv.control.script('stt', { status: 200, body: { transcript: `Question ${round}: what is your current role?` } });
    await srv.control.script('chat', sse(['[ANSWER: Current role]\n', marker, ' and goes on.']));
    await srv.control.clearRequests();
    const seen = s.executeAsync(SEEN, [marker, names], 30_000);
    const playedAt = Date.now();
    await run('paplay', ['--device=speakers', wav], { timeout: 30_000 });
    const r = await seen;
    if (!r.ok) throw new Error(`round ${round}: ${r.error} (marks ${JSON.stringify(r.marks)})`);
    const [stt] = await srv.control.requests({ path: '/functions/v1/stt' });
    rate ||= stt ? sttRate(stt) : 0;
    const end = playedAt + recording.voicedEndMs;
    const m = r.marks;
    const row = {
      total: r.shownAt - end,
      segment: m.segment - end,
      stt: m.heard - m.segment,
      turn: m.answerRequest - m.heard,
      chat: m.firstPiece - m.answerRequest,
      render: r.shownAt - m.firstPiece,
    };
    // The first round warms the page's code and the connections.
    if (round > 0) rows.push(row);
    await sleep(SETTLE_MS);
  }

  if (!rows.length) throw new Error('no latency round was measured (BENCH_ROUNDS must be at least 1)');
  const silenceMs = rate ? (SILENCE_CHUNKS * HOP_SIZE * 1000) / rate : NaN;
  const col = (k) => rows.map((r) => r[k]);
  const own = rows.map((r) => r.total - silenceMs - SENTENCE_GAP_MS);
  console.log(`copilot latency, end of speech -> first answer piece on screen (${rows.length} rounds; capture at ${rate} Hz,`);
  console.log(`  configured silence ${silenceMs.toFixed(0)} ms = ${SILENCE_CHUNKS} x ${HOP_SIZE} samples, turn wait ${SENTENCE_GAP_MS} ms):`);
  console.log(`  total          ${fmt(col('total'))}`);
  console.log(`  segment event  ${fmt(col('segment'))}  (of which the configured silence ${silenceMs.toFixed(0)} ms)`);
  console.log(`  STT request    ${fmt(col('stt'))}`);
  console.log(`  turn wait      ${fmt(col('turn'))}  (configured ${SENTENCE_GAP_MS} ms)`);
  console.log(`  chat request   ${fmt(col('chat'))}`);
  console.log(`  first render   ${fmt(col('render'))}`);
  console.log(`  own time       ${fmt(own)}  (total - silence - turn wait; aim at most 150 ms)`);

  // The streaming round: a long answer in small pieces.
  const words = Array.from({ length: PIECES }, (_, i) => (i % 25 === 24 ? `word${i}.\n\n- ` : `word${i} `));
  const marker = 'The stream ends here.';
  await srv.control.script('chat', sse([...words, marker], PIECE_MS));
  const p = await s.executeAsync(PROBE, [marker, 3000], 120_000);
  if (!p.ok) throw new Error(`streaming round: ${p.error}`);
  const idleRate = p.idle.turns / p.idle.ms;
  const busyMs = p.stream.ms - p.stream.turns / idleRate;
  console.log(
    `panel main-thread time per streamed piece (${PIECES + 1} pieces ${PIECE_MS} ms apart, stream ${p.stream.ms.toFixed(0)} ms): ` +
      `${((busyMs / (PIECES + 1)) * 1000).toFixed(0)} us per piece, main thread busy ${((busyMs / p.stream.ms) * 100).toFixed(0)}% of the stream ` +
      `(probe ${idleRate.toFixed(2)} turns/ms idle, ${(p.stream.turns / p.stream.ms).toFixed(2)} while streaming); ` +
      `frames ${p.stream.frames} while streaming, longest ${p.stream.longestFrame.toFixed(0)} ms (idle: ${p.idle.frames}, longest ${p.idle.longestFrame.toFixed(0)} ms)`,
  );
} finally {
  await app?.stop();
  await srv.stop();
  rmSync(speech, { recursive: true, force: true });
}
