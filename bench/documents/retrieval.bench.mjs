// The document memory's costs in the real web view of the program:
//  1. retrieval (top 4 by cosine similarity) over 5,000 stored chunks of 1,536 dimensions: the
//     first search of a page that has just loaded (its own new connection, nothing of the memory
//     read yet; the page is loaded again for each), later searches of the same page, and the
//     first after one more document was stored; and the memory that searching leaves held, in
//     the web process (the page's) and in the program (its database connections);
//  2. storing a 200-chunk document (200 rows with their vectors in one transaction);
//  3. layout recovery of a 210,000-character text, and of 1 MiB against 15 MiB (linear);
//  4. the size of "file_document_bodies_v1" with 20 documents and the time to store one body.
//   bench/documents/run.sh [BUILD_DIR]
// Environment: TAVELIN_BIN (set by the harness), BENCH_ROUNDS (default 5).
import { readFileSync, readlinkSync } from 'node:fs';
import { basename } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { TAVELIN_BIN, descendantPids, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/documents/run.sh)');
  process.exit(2);
}
const fmt = (ms) => `${ms.toFixed(1)} ms`;
const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;

// Private dirty pages (written, mapped by no other process) and RSS of the program and of its
// web process, in kB.
function memoryOf(appPid) {
  const read = (pid) => {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
      return { rss: field('Rss'), dirty: field('Private_Dirty') };
    } catch {
      return { rss: 0, dirty: 0 };
    }
  };
  const web = { rss: 0, dirty: 0 };
  for (const pid of descendantPids(appPid)) {
    let exe = '';
    try {
      exe = basename(readlinkSync(`/proc/${pid}/exe`));
    } catch {
      // The process ended meanwhile: nothing of it to count.
    }
    if (exe !== 'WebKitWebProcess') continue;
    const m = read(pid);
    web.rss += m.rss;
    web.dirty += m.dirty;
  }
  return { program: read(appPid), web };
}

// A quiet reading: a look every half second until the last five lie within 2 % of each other
// (a garbage collection moves one look by megabytes), at most 30 s; then their median.
async function quietMemory(appPid) {
  await sleep(3000);
  const looks = [];
  const deadline = Date.now() + 30_000;
  for (;;) {
    looks.push(memoryOf(appPid));
    const last = looks.slice(-5);
    const values = (f) => last.map(f);
    const steady = (xs) => Math.max(...xs) <= Math.min(...xs) * 1.02;
    if ((last.length === 5 && steady(values((l) => l.web.dirty)) && steady(values((l) => l.program.dirty))) || Date.now() > deadline) {
      const mid = (f) => [...values(f)].sort((a, b) => a - b)[last.length >> 1];
      return {
        program: { rss: mid((l) => l.program.rss), dirty: mid((l) => l.program.dirty) },
        web: { rss: mid((l) => l.web.rss), dirty: mid((l) => l.web.dirty) },
      };
    }
    await sleep(500);
  }
}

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
  console.log(
    `store a 200-chunk document (200 rows, one transaction): median ${fmt(median(seeded))} over 25 (min ${fmt(Math.min(...seeded))}, max ${fmt(Math.max(...seeded))})`,
  );

  // The first search of a page that has just loaded: each round loads the page again (which gives
  // it a new connection to the database) and searches once.
  const address = await s.url();
  const searchOnce = `async (m, vector) => {
       const q = vector(1536);
       const t0 = performance.now();
       const hits = await m.searchMemories(q, { allScopes: true, kinds: ['file'], topK: 4, minScore: -1 });
       return [performance.now() - t0, hits.length];
     }`;
  const cold = [];
  let hits = 0;
  for (let i = 0; i < ROUNDS; i++) {
    await s.navigate(address);
    const [ms, n] = await inPage(s, searchOnce);
    cold.push(ms);
    hits = n;
  }
  console.log(
    `retrieval over 5000 chunks x 1536: cold (first search of a page just loaded): median ${fmt(median(cold))} over ${ROUNDS} (max ${fmt(Math.max(...cold))}), ${hits} hits`,
  );

  // What searching leaves held: the page loaded again and quiet, then after a search and more.
  await s.navigate(address);
  await inPage(s, 'async () => true');
  const idle = await quietMemory(run.app.pid);
  const search = await inPage(
    s,
    `async (m, vector, rounds) => {
       const q = vector(1536);
       const options = { allScopes: true, kinds: ['file'], topK: 4, minScore: -1 };
       const timed = async () => { const t0 = performance.now(); await m.searchMemories(q, options); return performance.now() - t0; };
       const first = await timed();
       const warm = [];
       for (let i = 0; i < rounds; i++) warm.push(await timed());
       return { first, warm };
     }`,
    [ROUNDS * 4],
  );
  const searched = await quietMemory(run.app.pid);
  const afterIngest = await inPage(
    s,
    `async (m, vector, rounds) => {
       const options = { allScopes: true, kinds: ['file'], topK: 4, minScore: -1 };
       const times = [];
       for (let i = 0; i < rounds; i++) {
         await m.insertMemories(Array.from({ length: 3 }, (_, k) => ({ kind: 'file', content: 'new chunk ' + k, embedding: vector(1536),
           source: '/bench/new-' + i + '.txt', sourceLabel: 'new.txt', sessionId: null })));
         const q = vector(1536);
         const t0 = performance.now();
         await m.searchMemories(q, options);
         times.push(performance.now() - t0);
       }
       return times;
     }`,
    [ROUNDS],
  );
  console.log(`  warm: median ${fmt(median(search.warm))} over ${search.warm.length} (max ${fmt(Math.max(...search.warm))})`);
  console.log(`  after one ingest of 3 chunks: median ${fmt(median(afterIngest))} over ${ROUNDS}`);
  const delta = (a, b) => `${b - a >= 0 ? '+' : ''}${mb(b - a)}`;
  console.log(
    `  memory after searching (quiet): web process private dirty ${mb(searched.web.dirty)} (${delta(idle.web.dirty, searched.web.dirty)} over the page before its first search); ` +
      `program private dirty ${mb(searched.program.dirty)} (${delta(idle.program.dirty, searched.program.dirty)}), RSS ${mb(searched.program.rss)} (${delta(idle.program.rss, searched.program.rss)})`,
  );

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
