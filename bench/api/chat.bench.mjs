// The chat stream through the real program: how long a piece takes from the upstream's socket to
// its "chat_stream_chunk" in the page, and the program's own CPU time for a stream of 100,000
// pieces, with a page listening to every chunk and with none listening.
// Environment: TAVELIN_BIN (set by the harness), BENCH_PIECES (1000), BENCH_BULK (100000).
//
// Latency is timed on the server's clock alone (two processes' clocks do not agree to a
// millisecond): the server writes piece i, the page answers its chunk event at once with a
// request of its own (the web view's fetch, /ack?i), and only then does piece i+1 go out. A
// piece's round trip, write to ack, is the added latency plus the ack's way back; the same round
// trip with the web view reading the stream itself is given beside it for scale.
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
let acked = null; // resolves the ack the paced writer waits for
const rtts = [];
const server = http.createServer((req, res) => {
  req.resume();
  req.on('end', async () => {
    if (req.url.endsWith('/api/response')) {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      return res.end(JSON.stringify({ url: `${base}/chat`, user_token: 't', model: 'bench', body: '' }));
    }
    if (req.url.startsWith('/ack')) {
      const at = now();
      res.writeHead(200, { 'Access-Control-Allow-Origin': '*' });
      res.end();
      acked?.(at);
      return;
    }
    if (req.url === '/chat' || req.url === '/stream') {
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Access-Control-Allow-Origin': '*' });
      res.flushHeaders();
      stamps = [];
      if (plan.paced) {
        rtts.length = 0;
        for (let i = 0; i < plan.count; i++) {
          const ack = new Promise((r) => (acked = r));
          stamps[i] = now();
          res.write(line(i));
          const at = await Promise.race([ack, sleep(2000).then(() => null)]);
          if (at === null) throw new Error(`no ack for piece ${i}`);
          rtts.push(at - stamps[i]);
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
const [listenToChunks, ackBase] = arguments;
const done = arguments[arguments.length - 1];
const host = window.__TAVELIN__;
const arrivals = [];
(async () => {
  const un = listenToChunks
    ? await host.listen('chat_stream_chunk', (e) => {
        arrivals.push(e.payload);
        if (ackBase) fetch(ackBase + '/ack?' + parseInt(e.payload, 10), { cache: 'no-store' });
      })
    : () => {};
  const answer = await host.invoke('chat_stream_response', { userMessage: 'bench' });
  await un();
  return { arrivals, length: answer.length };
})().then(done, (e) => done({ error: String(e) }));`;

function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100; // utime + stime, in 1/100 s ticks
}

// The same paced stream read by the web view's own fetch, for scale.
const PAGE_STREAM = `
const [base] = arguments;
const done = arguments[arguments.length - 1];
(async () => {
  const res = await fetch(base + '/stream', { method: 'POST', body: '{}' });
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  let n = 0;
  for (;;) {
    const { value, done: end } = await reader.read();
    if (end) break;
    buffer += decoder.decode(value, { stream: true });
    let nl;
    while ((nl = buffer.indexOf('\\n')) >= 0) {
      const l = buffer.slice(0, nl);
      buffer = buffer.slice(nl + 1);
      const m = /"content":"(\\d+) /.exec(l);
      if (m) { fetch(base + '/ack?' + m[1], { cache: 'no-store' }); n++; }
    }
  }
  return { n };
})().then(done, (e) => done({ error: String(e) }));`;

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

const run = await startTavelin({
  profile: 'bench-chat',
  // The backend address lets the page's own fetch reach this server (the acks).
  env: { APP_ENDPOINT: `${base}/svc`, API_ACCESS_KEY: 'bench', TAVELIN_LOG: 'warn', TAVELIN_BACKEND_URL: base },
});
let status = 0;
try {
  const s = run.session;
  await s.switchToLabel('main');
  // Warm-up.
  const report = (name) =>
    console.log(`  ${name.padEnd(38)} median ${quantile(rtts, 0.5).toFixed(2)} ms   p99 ${quantile(rtts, 0.99).toFixed(2)} ms   max ${Math.max(...rtts).toFixed(2)} ms`);
  // Warm-up.
  plan = { count: 50, paced: true };
  await s.executeAsync(CHAT, [true, base], 60_000);

  plan = { count: PIECES, paced: true };
  const paced = await s.executeAsync(CHAT, [true, base], 120_000);
  if (paced.error) throw new Error(paced.error);
  if (paced.arrivals.length !== PIECES) throw new Error(`${paced.arrivals.length} of ${PIECES} chunks arrived`);
  console.log(`chat stream, ${PIECES} pieces: written -> chat_stream_chunk in the page -> ack back at the server`);
  report('through chat_stream_response');
  const own = await s.executeAsync(PAGE_STREAM, [base], 120_000);
  if (own.error || own.n !== PIECES) throw new Error(`the web view's own stream: ${own.error ?? own.n}`);
  report("the web view's own fetch, for scale");

  for (const listening of [true, false]) {
    plan = { count: BULK, paced: false };
    const before = cpuMs(run.app.pid);
    const t0 = now();
    const bulk = await s.executeAsync(CHAT, [listening, null], 300_000);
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
