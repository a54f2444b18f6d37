// The http plugin (through web/src/bridge/http.ts) side by side with the web view's own fetch,
// against one loopback server, in one page of the real program:
//   - a 3 MB binary body downloaded (arrayBuffer), and uploaded (POST, echoed length);
//   - 1,000 small JSON calls one after another.
// Environment: TAVELIN_BIN (set by the harness), BENCH_ROUNDS (default 7), BENCH_CALLS (1000).
import http from 'node:http';
import { pageModule, runInPage } from '../../tests/e2e/lib/pageModule.mjs';
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
const CALLS = Number(process.env.BENCH_CALLS ?? 1000);
if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/net/run.sh)');
  process.exit(2);
}

const BLOB = Buffer.alloc(3 * 1024 * 1024);
for (let i = 0; i < BLOB.length; i++) BLOB[i] = (i * 2654435761) >>> 24;
const CORS = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': '*' };

const server = http.createServer((req, res) => {
  if (req.method === 'OPTIONS') {
    res.writeHead(204, { ...CORS, 'Access-Control-Allow-Methods': 'GET, POST' });
    return res.end();
  }
  let size = 0;
  req.on('data', (c) => (size += c.length));
  req.on('end', () => {
    if (req.url === '/blob') {
      res.writeHead(200, { ...CORS, 'Content-Type': 'application/octet-stream' });
      res.end(BLOB);
    } else if (req.url === '/upload') {
      res.writeHead(200, { ...CORS, 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ size }));
    } else {
      res.writeHead(200, { ...CORS, 'Content-Type': 'application/json' });
      res.end('{"id":1,"name":"small","ok":true}');
    }
  });
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;

const ROUND = `async (base, calls, which) => {
  const f = which === 'plugin' ? httpFetch : fetch;
  const out = {};
  let t = performance.now();
  const blob = new Uint8Array(await (await f(base + '/blob')).arrayBuffer());
  out.download = performance.now() - t;
  if (blob.length !== 3 * 1024 * 1024) throw new Error('download: ' + blob.length + ' bytes');
  t = performance.now();
  const up = await (await f(base + '/upload', { method: 'POST', body: blob, headers: { 'Content-Type': 'application/octet-stream' } })).json();
  out.upload = performance.now() - t;
  if (up.size !== blob.length) throw new Error('upload: ' + up.size + ' bytes');
  t = performance.now();
  for (let i = 0; i < calls; i++) {
    const j = await (await f(base + '/small', { headers: { 'Content-Type': 'application/json' } })).json();
    if (j.id !== 1) throw new Error('small call ' + i);
  }
  out.small = performance.now() - t;
  return out;
}`;

const run = await startTavelin({
  profile: 'bench-http',
  env: { TAVELIN_BACKEND_URL: base, TAVELIN_FUNCTIONS_URL: `${base}/functions/v1` },
});
let status = 0;
try {
  const s = run.session;
  await s.switchToLabel('main');
  const HTTP = pageModule('web/src/bridge/http.ts');
  const figures = { plugin: { download: [], upload: [], small: [] }, page: { download: [], upload: [], small: [] } };
  for (let r = 0; r < ROUNDS + 1; r++) {
    for (const which of r % 2 ? ['plugin', 'page'] : ['page', 'plugin']) {
      const res = await runInPage(s, HTTP, ROUND, [base, CALLS, which], 300_000);
      if (!res.ok) throw new Error(`${which} round ${r}: ${res.message}`);
      if (r === 0) continue; // warm-up
      for (const k of Object.keys(res.value)) figures[which][k].push(res.value[k]);
    }
  }
  const row = (name, key, per = 1) => {
    const p = median(figures.plugin[key]) / per;
    const w = median(figures.page[key]) / per;
    const unit = per > 1 ? 'ms/call' : 'ms';
    console.log(
      `${name.padEnd(28)} plugin ${p.toFixed(per > 1 ? 3 : 1).padStart(8)} ${unit}   web view ${w
        .toFixed(per > 1 ? 3 : 1)
        .padStart(8)} ${unit}   ratio ${(p / w).toFixed(2)}x`,
    );
  };
  console.log(`http plugin vs the web view's own fetch, median of ${ROUNDS} rounds`);
  row('3 MB binary download', 'download');
  row('3 MB binary upload', 'upload');
  row(`${CALLS} small JSON calls`, 'small');
  row('  one small JSON call', 'small', CALLS);
} catch (err) {
  console.error(err);
  status = 1;
} finally {
  await run.stop();
  server.close();
}
process.exit(status);
