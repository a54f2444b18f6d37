// Latency of the first piece of a streamed chat answer, from the moment the local server writes
// it to the moment the page's reader yields it, in the real program: the web view's own fetch,
// the event-stream reader and the server's CORS path, after a real sign-in.
//
// Each round scripts the server's "chat" function to send its headers at once, the first piece D
// ms after the request was logged and the second 100 ms later; the page stamps each piece with Date.now() as the
// reader yields it. Latency = page stamp - (logged request time + D), on the one machine clock.
// The server's timer may fire a little late, which counts against us, never for us.
// Environment: TAVELIN_BIN (set by the harness), BENCH_ROUNDS (default 30), BENCH_DELAY_MS (150).
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 30);
const DELAY = Number(process.env.BENCH_DELAY_MS ?? 150);
const EMAIL = 'bench@example.com';
if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/backend/run.sh)');
  process.exit(2);
}

const piece = (content) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n\n`;
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

// Waits for the page's client to be reachable from scripts.
const WAIT_PROBE = `
const done = arguments[arguments.length - 1];
(async () => {
  for (let i = 0; i < 200 && !window.__TAVELIN_BACKEND__; i++) await new Promise((r) => setTimeout(r, 50));
  return !!window.__TAVELIN_BACKEND__;
})().then(done, (e) => done(String(e)));`;

const CHAT = `
const done = arguments[arguments.length - 1];
window.__TAVELIN_BACKEND__.chat([{ role: 'user', content: 'bench' }])
  .then((pieces) => done({ ok: true, pieces }), (e) => done({ ok: false, error: String(e && e.message || e) }));`;

const srv = await startServer();
let run;
try {
  // A session made by the server, stored where the page's client keeps it.
  const session = await srv.control.session(EMAIL);
  run = await startTavelin({ profile: 'bench-backend', env: srv.appEnv });
  const s = run.session;
  await s.switchToLabel('main', 15_000);
  if ((await s.executeAsync(WAIT_PROBE, [], 20_000)) !== true) throw new Error('no backend client in the page');
  await s.executeSync("localStorage.setItem('tavelin-auth', arguments[0]); location.reload();", [
    JSON.stringify({ ...session, expires_at: session.expires_at ?? Math.floor(Date.now() / 1000) + 3600 }),
  ]);
  await new Promise((r) => setTimeout(r, 500));
  await s.switchToLabel('main', 15_000);
  await s.executeAsync(WAIT_PROBE, [], 20_000);

  const latencies = [];
  for (let round = 0; round < ROUNDS + 2; round++) {
    await srv.control.clearRequests();
    await srv.control.script('chat', {
      headers: { 'Content-Type': 'text/event-stream' },
      // The rest follows later, so a reader that held pieces back until the end would show.
      pieces: [{ data: piece('first'), delayMs: DELAY }, { data: piece('second'), delayMs: 100 }, { data: 'data: [DONE]\n\n' }],
    });
    const r = await s.executeAsync(CHAT, [], 20_000);
    if (!r.ok) throw new Error(`chat failed: ${r.error}`);
    const [req] = await srv.control.requests({ path: '/functions/v1/chat' });
    if (!req) throw new Error('the server saw no chat request');
    if (r.pieces[0]?.text !== 'first') throw new Error(`unexpected pieces ${JSON.stringify(r.pieces)}`);
    // The first two rounds warm the connection and the page's code.
    if (round >= 2) latencies.push(r.pieces[0].at - (req.time + DELAY));
  }
  console.log(
    `first chat piece, server write -> page (${ROUNDS} rounds): median ${quantile(latencies, 0.5)} ms, ` +
      `p90 ${quantile(latencies, 0.9)} ms, min ${Math.min(...latencies)} ms, max ${Math.max(...latencies)} ms`,
  );
} finally {
  await run?.stop();
  await srv.stop();
}
