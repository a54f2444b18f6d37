// The document memory's costs in the real web view of the program:
//  1. retrieval (top 4 by cosine similarity) over 5,000 stored chunks of 1,536 dimensions: the
//     first search of a page (every vector read and parsed), later ones (one aggregate check),
//     and the first after one more document was stored (only its rows read);
//  2. storing a 200-chunk document (200 rows with their vectors in one transaction);
//  3. layout recovery of a 210,000-character text, and of 1 MiB against 15 MiB (linear);
//  4. the size of "file_document_bodies_v1" with 20 documents and the time to store one body.
//   bench/documents/run.sh [BUILD_DIR]
// Environment: TAVELIN_BIN (set by the harness), BENCH_ROUNDS (default 5).
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/documents/run.sh)');
  process.exit(2);
}
const fmt = (ms) => `${ms.toFixed(1)} ms`;

async function inPage(s, body, args = []) {
  const r = await s.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (async () => {
       for (let i = 0; i < 200 && !window.__TAVELIN_DOCUMENTS__; i++) await new Promise((r) => setTimeout(r, 50));
       const m = window.__TAVELIN_DOCUMENTS__;
       if (!m) throw new Error('the document memory is not exposed');
       const vector = (n) => { const v = new Array(n); for (let i = 0; i < n; i++) v[i] = Math.random() * 2 - 1; return v; };
       return (${body})(m, vector, ...args);
     })().then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e && e.message || e) }));`,
    args,
    600_000,
  );
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

// A résumé-like page of text, repeated to the size asked for.
const PAGE = `JANE DOE
jane.doe@example.com | +1 (555) 123-4567

EXPERIENCE
Senior Software Engineer, Acme Corp
Jan 2020 – Present
• Led the migration of the billing pipeline to event sourcing, cutting month-end
  close from five days to one.
    ◦ Ran the weekly design review
Software Engineer, Initech
2016 – 2019

SUMMARY
Backend engineer with eight years of experience building data platforms and
developer tools for high-growth companies, from the first prototype to the
team of forty that runs it today.
\f`;

console.log(`tavelin documents benchmark: ${TAVELIN_BIN}`);
const run = await startTavelin({ profile: 'bench-documents' });
try {
  const s = run.session;
  await s.switchToLabel('dashboard', 20_000);

  const seeded = await inPage(
    s,
    `async (m, vector) => {
       const times = [];
       for (let b = 0; b < 25; b++) {
         const records = Array.from({ length: 200 }, (_, i) => ({ kind: 'file', content: 'chunk ' + i + ' ' + 'x'.repeat(1100),
           embedding: vector(1536), source: '/bench/doc-' + b + '.txt', sourceLabel: 'doc-' + b + '.txt', sessionId: null }));
         const t0 = performance.now();
         await m.insertMemories(records);
         times.push(performance.now() - t0);
       }
       return times;
     }`,
  );
  console.log(`store a 200-chunk document (200 rows, one transaction): median ${fmt(median(seeded))} over 25 (min ${fmt(Math.min(...seeded))}, max ${fmt(Math.max(...seeded))})`);

  const search = await inPage(
    s,
    `async (m, vector, rounds) => {
       const q = vector(1536);
       const options = { allScopes: true, kinds: ['file'], topK: 4, minScore: -1 };
       const timed = async () => { const t0 = performance.now(); const hits = await m.searchMemories(q, options); return [performance.now() - t0, hits.length]; };
       m.forgetCachedVectors();
       const before = m.vectorCacheStats.rowsLoaded;
       const [cold, n] = await timed();
       const coldRows = m.vectorCacheStats.rowsLoaded - before;
       const warm = [];
       for (let i = 0; i < rounds; i++) warm.push((await timed())[0]);
       const afterIngest = [];
       for (let i = 0; i < rounds; i++) {
         await m.insertMemories(Array.from({ length: 3 }, (_, k) => ({ kind: 'file', content: 'new chunk ' + k, embedding: vector(1536),
           source: '/bench/new-' + i + '.txt', sourceLabel: 'new.txt', sessionId: null })));
         const r0 = m.vectorCacheStats.rowsLoaded;
         afterIngest.push([(await timed())[0], m.vectorCacheStats.rowsLoaded - r0]);
       }
       return { cold, coldRows, n, warm, afterIngest };
     }`,
    [ROUNDS],
  );
  console.log(`retrieval over ${search.coldRows} chunks x 1536: cold ${fmt(search.cold)} (every vector read and parsed), ${search.n} hits`);
  console.log(`  warm: median ${fmt(median(search.warm))} over ${ROUNDS} (max ${fmt(Math.max(...search.warm))})`);
  const ai = search.afterIngest.map(([ms]) => ms);
  console.log(`  after one ingest of 3 chunks: median ${fmt(median(ai))} (rows read: ${search.afterIngest.map(([, r]) => r).join(', ')})`);

  const layout = await inPage(
    s,
    `async (m, vector, page, rounds) => {
       const text = (n) => { let t = ''; while (t.length < n) t += page; return t.slice(0, n); };
       const timed = (t) => { const t0 = performance.now(); const out = m.structureDocumentText(t); return [performance.now() - t0, out.length]; };
       const t210 = text(210000);
       timed(t210);
       const small = [];
       for (let i = 0; i < rounds; i++) small.push(timed(t210)[0]);
       const mib = timed(text(1 << 20))[0];
       const mib15 = timed(text(15 << 20))[0];
       return { small, mib, mib15 };
     }`,
    [PAGE, ROUNDS],
  );
  console.log(`layout recovery of 210,000 characters: median ${fmt(median(layout.small))} over ${ROUNDS}`);
  console.log(`layout recovery of 1 MiB: ${fmt(layout.mib)}; of 15 MiB: ${fmt(layout.mib15)} (${(layout.mib15 / layout.mib).toFixed(1)} times, 15 for linear)`);

  const bodies = await inPage(
    s,
    `async (m, vector, page, rounds) => {
       let body = ''; while (body.length < 10000) body += page.replace('\\f', '');
       for (let i = 0; i < 20; i++) await m.setFileDocumentBody('/bench/doc-' + i + '.txt', '# Document ' + i + '\\n\\n' + body);
       const size = (localStorage.getItem('file_document_bodies_v1') || '').length;
       const times = [];
       for (let i = 0; i < rounds; i++) {
         const t0 = performance.now();
         await m.setFileDocumentBody('/bench/doc-0.txt', '# Document 0, edit ' + i + '\\n\\n' + body);
         times.push(performance.now() - t0);
       }
       return { size, times };
     }`,
    [PAGE, ROUNDS],
  );
  console.log(`file_document_bodies_v1 with 20 documents of ~10,000 characters: ${bodies.size} characters; storing one body: median ${fmt(median(bodies.times))}`);
} finally {
  await run.stop();
}
