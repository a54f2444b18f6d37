// The large select as a page sees it: plugin:sql|select of 5,000 rows with 1,536-number embeddings
// (about 116 MB of reply), timed in the page with performance.now() around the awaited invoke, so
// the figure holds the plugin, the bridge and the page's own copy of the rows. The rows are
// written by the page first (through plugin:sql|execute) into a fresh profile.
//   bench/database/run.sh [BUILD_DIR]      (starts the virtual display, then this script)
// Environment: TAVELIN_BIN (set by the harness), BENCH_ROUNDS (default 7).
// It also prints a digest of the rows as the page received them, so two builds can be checked
// to hand the page the same values.
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/database/run.sh)');
  process.exit(2);
}

const fmt = (ms) => `${ms.toFixed(1)} ms`;

const FILL_SCRIPT = `
const done = arguments[arguments.length - 1];
const host = window.__TAVELIN__;
const db = 'sqlite:tavelin.db';
(async () => {
  await host.invoke('plugin:sql|load', { db });
  let seed = 42;
  const rand = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const embedding = () => '[' + Array.from({ length: 1536 }, () => (rand() * 0.2 - 0.1).toPrecision(10)).join(',') + ']';
  const content = 'x'.repeat(800);
  await host.invoke('plugin:sql|execute', { db, query: 'BEGIN', values: [] });
  for (let i = 0; i < 5000; i += 50) {
    const marks = [], values = [];
    for (let j = i; j < i + 50; j++) {
      const k = values.length;
      marks.push('($' + (k + 1) + ", 'file', $" + (k + 2) + ", '/home/u/notes.md', 'notes.md', $" + (k + 3) + ', $' + (k + 4) +
        ', $' + (k + 4) + ')');
      values.push('chunk-' + j, content, embedding(), j);
    }
    // updated_at given, so the trigger leaves it and the rows are the same on every run.
    await host.invoke('plugin:sql|execute', { db, values,
      query: 'INSERT INTO memories (id, kind, content, source, source_label, embedding, created_at, updated_at) VALUES ' +
        marks.join(',') });
  }
  await host.invoke('plugin:sql|execute', { db, query: 'COMMIT', values: [] });
  return true;
})().then(done, (e) => done({ error: String(e) }));`;

const SELECT_SCRIPT = `
const [digest] = arguments;
const done = arguments[arguments.length - 1];
const host = window.__TAVELIN__;
(async () => {
  const query = 'SELECT id, kind, content, source, source_label, embedding, created_at, session_id, updated_at ' +
    'FROM memories WHERE deleted_at IS NULL';
  const t0 = performance.now();
  const rows = await host.invoke('plugin:sql|select', { db: 'sqlite:tavelin.db', query, values: [] });
  const ms = performance.now() - t0;
  let hash = null;
  if (digest) {
    // FNV-1a over the page's JSON text of each column's values, columns by name: the values the
    // page got, whatever order the members of the row objects came in.
    const fnv = (text) => {
      let h = 0x811c9dc5;
      for (let i = 0; i < text.length; i++) { h ^= text.charCodeAt(i); h = Math.imul(h, 0x01000193) >>> 0; }
      return h.toString(16).padStart(8, '0');
    };
    const names = Object.keys(rows[0]);
    hash = [...names].sort().map((k) => fnv(JSON.stringify(rows.map((row) => row[k])))).join('');
    hash = fnv(hash) + (rows.every((row) => Object.keys(row).join() === query.slice(7, query.indexOf(' FROM')).split(', ').join())
      ? ', members in column order' : ', members NOT in column order');
  }
  return { ms, rows: rows.length, hash };
})().then(done, (e) => done({ error: String(e) }));`;

console.log(`tavelin select benchmark: ${TAVELIN_BIN}`);
const run = await startTavelin({ profile: 'bench-select' });
try {
  const s = run.session;
  await s.switchToLabel('main');
  const filled = await s.executeAsync(FILL_SCRIPT, [], 300_000);
  if (filled !== true) throw new Error(`fill: ${filled?.error}`);
  const times = [];
  let digest = null;
  for (let r = 0; r <= ROUNDS; r++) {
    const res = await s.executeAsync(SELECT_SCRIPT, [r === 0], 120_000);
    if (res.error) throw new Error(`round ${r}: ${res.error}`);
    if (res.rows !== 5000) throw new Error(`round ${r}: ${res.rows} rows`);
    if (r === 0)
      digest = res.hash; // the first round warms up and checks the values
    else times.push(res.ms);
  }
  console.log(`rows digest ${digest}`);
  console.log(
    `${'select 5000 rows (page -> page)'.padEnd(40)} median ${fmt(median(times)).padStart(10)}  min ${fmt(Math.min(...times)).padStart(
      10,
    )}  max ${fmt(Math.max(...times)).padStart(10)}  (${times.map((t) => t.toFixed(0)).join(' ')})`,
  );
} finally {
  await run.stop();
}
