// The chat stream through the real program: the added latency from a piece leaving the
// upstream's socket to its "chat_stream_chunk" reaching the page (median and p99 over 1,000
// pieces, paced so none waits for another), and the program's own CPU time for a stream of
// 100,000 pieces, with a page listening to every chunk and with none listening.
// Environment: TAVELIN_BIN (set by the harness), BENCH_PIECES (1000), BENCH_BULK (100000).
// Both clocks are wall time (performance.timeOrigin + now): the server's has microseconds, the
// web view's is coarsened to about a millisecond, so single figures are within about 1 ms.
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';

const PIECES = Number(process.env.BENCH_PIECES ?? 1000);
const BULK = Number(process.env.BENCH_BULK ?? 100_000);
if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/api/run.sh)');
  process.exit(2);
}

const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const line = (i) => `data: {"choices":[{"delta":{"content":"${i} "}}]}\n`;

let plan = { count: 0, paced: false };
let stamps = [];
const server = http.createServer((req, res) => {
  req.resume();
  req.on('end', async () => {
    if (req.url.endsWith('/api/response')) {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      return res.end(JSON.stringify({ url: `${base}/chat`, user_token: 't', model: 'bench', body: '' }));
    }
    if (req.url === '/chat') {
      res.writeHead(200, { 'Content-Type': 'text/event-stream' });
      res.flushHeaders();
      stamps = [];
      if (plan.paced) {
        for (let i = 0; i < plan.count; i++) {
          await sleep(2);
          stamps.push(now());
          res.write(line(i));
        }
      } else {
        // As fast as the socket takes it, a few hundred lines per write.
        for (let i = 0; i < plan.count; i += 500) {
          let chunk = '';
          for (let k = i; k < Math.min(plan.count, i + 500); k++) chunk += line(k);
          if (!res.write(chunk)) await new Promise((r) => res.once('drain', r));
        }
      }
      return res.end('data: [DONE]\n');
    }
    res.writeHead(200);
    res.end('{}');
  });
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;

const CHAT = `
const [listenToChunks] = arguments;
const done = arguments[arguments.length - 1];
const host = window.__TAVELIN__;
const arrivals = [];
(async () => {
  const un = listenToChunks
    ? await host.listen('chat_stream_chunk', (e) => arrivals.push([performance.timeOrigin + performance.now(), e.payload]))
    : () => {};
  const answer = await host.invoke('chat_stream_response', { userMessage: 'bench' });
  await un();
  return { arrivals, length: answer.length };
})().then(done, (e) => done({ error: String(e) }));`;

function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100; // utime + stime, in 1/100 s ticks
}

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

const run = await startTavelin({
  profile: 'bench-chat',
  env: { APP_ENDPOINT: `${base}/svc`, API_ACCESS_KEY: 'bench', TAVELIN_LOG: 'warn' },
});
let status = 0;
try {
  const s = run.session;
  await s.switchToLabel('main');
  // Warm-up.
  plan = { count: 50, paced: true };
  await s.executeAsync(CHAT, [true], 60_000);

  plan = { count: PIECES, paced: true };
  const paced = await s.executeAsync(CHAT, [true], 120_000);
  if (paced.error) throw new Error(paced.error);
  if (paced.arrivals.length !== PIECES) throw new Error(`${paced.arrivals.length} of ${PIECES} chunks arrived`);
  const latency = paced.arrivals.map(([t, payload]) => t - stamps[Number.parseInt(payload, 10)]);
  console.log(`chat stream, piece on the socket to chat_stream_chunk in the page, ${PIECES} pieces 2 ms apart:`);
  console.log(`  median ${quantile(latency, 0.5).toFixed(2)} ms   p99 ${quantile(latency, 0.99).toFixed(2)} ms   max ${Math.max(...latency).toFixed(2)} ms`);

  for (const listening of [true, false]) {
    plan = { count: BULK, paced: false };
    const before = cpuMs(run.app.pid);
    const t0 = now();
    const bulk = await s.executeAsync(CHAT, [listening], 300_000);
    const wall = now() - t0;
    const cpu = cpuMs(run.app.pid) - before;
    if (bulk.error) throw new Error(bulk.error);
    if (listening && bulk.arrivals.length !== BULK) throw new Error(`${bulk.arrivals.length} of ${BULK} chunks arrived`);
    console.log(
      `${BULK} pieces, ${listening ? 'a page listening to each chunk' : 'no page listening'}: program CPU ${cpu.toFixed(0)} ms` +
        ` (${((cpu * 1000) / BULK).toFixed(1)} us per piece), wall ${wall.toFixed(0)} ms`,
    );
  }
} catch (err) {
  console.error(err);
  status = 1;
} finally {
  await run.stop();
  server.close();
}
process.exit(status);
