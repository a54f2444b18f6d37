// Recaps in the real web view of the program:
//  1. the recaps list over 2,000 conversations of 20 messages (40,000 in all): the first rows
//     after navigating to it, a transcript search once its 250 ms wait is over, and the main
//     thread's time for 30 more rows;
//  2. a 120,000-character transcript of 2,000 lines: building it, its sections, and looking up
//     25 questions of 6 quotes each (no AI calls);
//  3. the reference panel: blocks of a 210,000-character document, and a search keystroke over
//     3,000 blocks in the overlay's reference column, to the next painted frame;
//  4. "conversation_scorecards_v1" with 50 reviews: its size and the time of one write.
//   bench/recaps/run.sh [BUILD_DIR]
// Environment: TAVELIN_BIN (set by the harness), BENCH_ROUNDS (default 5).
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { signIn } from '../../tests/e2e/lib/signIn.mjs';
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';
import { pageProcess, watchMainThread } from '../web/mainThread.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/recaps/run.sh)');
  process.exit(2);
}
const fmt = (ms) => `${ms.toFixed(1)} ms`;
const summary = (xs) => `median ${fmt(median(xs))} over ${xs.length} (min ${fmt(Math.min(...xs))}, max ${fmt(Math.max(...xs))})`;

async function inPage(s, body, args = []) {
  const r = await s.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (async () => {
       for (let i = 0; i < 200 && !(window.__TAVELIN_DATA__ && window.__TAVELIN_RECAPS__); i++) await new Promise((r) => setTimeout(r, 50));
       const recaps = await window.__TAVELIN_RECAPS__.load();
       const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
       const until = async (probe) => { for (;;) { const v = probe(); if (v) return v; await frame(); } };
       return (${body})({ data: window.__TAVELIN_DATA__, docs: window.__TAVELIN_DOCUMENTS__, recaps, frame, until }, ...args);
     })().then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String((e && e.message) || e) }));`,
    args,
    900_000,
  );
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

console.log(`tavelin recaps benchmark: ${TAVELIN_BIN}`);
const srv = await startServer();
let run;
try {
  run = await startTavelin({ profile: 'bench-recaps', env: srv.appEnv });
  const s = run.session;
  await signIn(s, srv, 'bench-recaps@example.com');

  // --- 1. the recaps list ---
  const seeded = await inPage(
    s,
    `async ({ data }) => {
       const t0 = performance.now();
       const base = Date.now() - 2000 * 3600_000;
       for (let c = 0; c < 2000; c++) {
         const start = base + c * 3600_000;
         const messages = Array.from({ length: 20 }, (_, k) => ({ id: 'bm_' + c + '_' + k, role: k % 2 ? 'assistant' : 'user', timestamp: start + k * 1000,
           origin: 'transcript', speaker: k % 2 ? undefined : 'Them',
           content: 'Line ' + k + ' of meeting ' + c + ': we reviewed the quarterly numbers and the hiring plan' + (c % 40 === 7 && k === 3 ? ' with the zebrafish vendor' : '') }));
         await data.saveConversation({ id: 'bench_' + c, title: 'Meeting ' + c, createdAt: start, updatedAt: start + 20_000, messages });
       }
       return performance.now() - t0;
     }`,
  );
  console.log(`seeded 2,000 conversations of 20 messages in ${(seeded / 1000).toFixed(1)} s`);

  const firstRows = [];
  const searches = [];
  for (let i = 0; i < ROUNDS; i++) {
    const r = await inPage(
      s,
      `async ({ until, frame }) => {
         const go = (p) => { history.pushState({}, '', p); dispatchEvent(new PopStateEvent('popstate')); };
         go('/settings');
         await until(() => !document.querySelector('[data-testid=recap-row]'));
         await frame();
         const t0 = performance.now();
         go('/chats');
         await until(() => document.querySelectorAll('[data-testid=recap-row]').length >= 30);
         const first = performance.now() - t0;
         const box = document.querySelector('input[aria-label="Search conversations..."]');
         const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
         set.call(box, 'zebrafish');
         const t1 = performance.now();
         box.dispatchEvent(new Event('input', { bubbles: true }));
         await until(() => document.querySelectorAll('[data-testid=recap-snippet] mark').length >= 30);
         const search = performance.now() - t1 - 250;
         set.call(box, '');
         box.dispatchEvent(new Event('input', { bubbles: true }));
         await until(() => document.querySelectorAll('[data-testid=recap-row]').length >= 30 && !document.querySelector('[data-testid=recap-snippet] mark'));
         return { first, search };
       }`,
    );
    firstRows.push(r.first);
    searches.push(r.search);
  }
  console.log(`recaps list, first 30 rows after navigation (target < 500 ms): ${summary(firstRows)}`);
  console.log(`recaps list, transcript search after the 250 ms wait (target < 200 ms): ${summary(searches)}`);

  const pid = await pageProcess(run.app.pid, s);
  const more = [];
  for (let i = 0; i < ROUNDS; i++) {
    const main = watchMainThread(pid);
    const span = await inPage(
      s,
      `async ({ until, frame }) => {
         const area = document.querySelector('[data-page-scroll]');
         area.scrollTop = 0;
         await frame();
         const before = document.querySelectorAll('[data-testid=recap-row]').length;
         const from = performance.timeOrigin + performance.now();
         area.scrollTop = area.scrollHeight;
         await until(() => document.querySelectorAll('[data-testid=recap-row]').length >= before + 30);
         await frame();
         return { from, to: performance.timeOrigin + performance.now() };
       }`,
    );
    main.stop();
    more.push(main.between(span.from, span.to).run);
  }
  console.log(`recaps list, 30 more rows, main-thread time (target < 50 ms): ${summary(more)}`);

  // --- 2. the review's own work over a long transcript ---
  const review = [];
  for (let i = 0; i < ROUNDS; i++) {
    review.push(
      await inPage(
        s,
        `async ({ recaps }) => {
           const messages = Array.from({ length: 2000 }, (_, k) => ({ id: 'r' + k, role: 'user', origin: 'transcript', speaker: k % 2 ? 'You' : 'Them', timestamp: k,
             content: 'Sentence ' + k + ' about the migration plan, the owners and the risks we still carry ok' }));
           const conversation = { id: 'conv_bench', title: 'Long', messages, createdAt: 0, updatedAt: 0 };
           const quotes = Array.from({ length: 150 }, (_, q) => q % 3 === 2 ? 'owners and risks nobody mentioned in sentence ' + q : 'about the migration plan, the owners and the risks we still carry ok sentence ' + (q * 13) % 2000);
           const t0 = performance.now();
           const t = recaps.buildScorecardTranscript(conversation);
           const sections = recaps.chunkTranscriptLines(t.lines);
           let matched = 0;
           for (const q of quotes) if (recaps.matchEvidence(q, t.lines).matched) matched++;
           const ms = performance.now() - t0;
           if (t.text.length < 120000 || sections.length < 3 || matched === 0) throw new Error('unexpected transcript: ' + t.text.length + ' / ' + sections.length + ' / ' + matched);
           return ms;
         }`,
      ),
    );
  }
  console.log(`review of a 120,000-character transcript of 2,000 lines: transcript, sections and 150 quotes (target < 50 ms in all): ${summary(review)}`);

  // --- 3. the reference panel ---
  const DOC = (() => {
    const parts = [];
    for (let i = 0; parts.join('\n').length < 210_000; i++) {
      parts.push(
        i % 20 === 0
          ? `## Section ${i}`
          : i % 3
            ? `- item ${i} with **bold** words and a [link](https://x.io) about api design`
            : `Paragraph ${i} of the notes, describing the gateway and its rollout in detail.`,
      );
      if (i % 5 === 4) parts.push('');
    }
    return parts.join('\n');
  })();
  const parse = [];
  for (let i = 0; i < ROUNDS; i++) {
    parse.push(
      await inPage(
        s,
        `async ({ recaps }, doc) => { const t0 = performance.now(); const b = recaps.parseDocBlocks(doc); const ms = performance.now() - t0; if (b.length < 1000) throw new Error('blocks ' + b.length); return ms; }`,
        [DOC],
      ),
    );
  }
  console.log(`parseDocBlocks of ${DOC.length.toLocaleString('en')} characters (target < 50 ms): ${summary(parse)}`);

  await s.switchToLabel('main', 30_000);
  const threeThousand = Array.from({ length: 3000 }, (_, i) => (i % 50 === 0 ? `## Part ${i}` : `- line ${i} about the api gateway and service ${i % 17}`)).join('\n');
  await inPage(
    s,
    `async ({ docs }, body) => {
       await docs.insertMemories([{ kind: 'file', content: body.slice(0, 2000), embedding: [0.1, 0.2], source: '/bench/notes.md', sourceLabel: 'notes.md', sessionId: null }]);
       docs.setFileDocumentBody('/bench/notes.md', body);
     }`,
    [threeThousand],
  );
  const toggle = await s.waitFor('[data-testid="listen-toggle"]', 60_000);
  await s.click(toggle);
  for (let i = 0; i < 200 && (await s.attribute(toggle, 'aria-pressed')) !== 'true'; i++) await new Promise((r) => setTimeout(r, 100));
  // The panel opens with listening unless it was closed before; then the bar's toggle opens it.
  if (!(await s.executeSync('return !!document.querySelector("[data-testid=copilot-panel]");'))) await s.click(await s.find('[data-testid="panel-toggle"]'));
  await s.waitFor('[data-testid="copilot-panel"]', 20_000);
  if (!(await s.executeSync('return !!document.querySelector("[data-testid=reference-column]");'))) {
    await s.executeSync('document.querySelector("button[aria-label=\\"Reference: your resume & notes\\"]").click(); return true;');
  }
  const keystrokes = await inPage(
    s,
    `async ({ until, frame }) => {
       await until(() => /3000 lines/.test(document.querySelector('[data-testid=reference-panel]')?.textContent ?? ''));
       const box = document.querySelector('input[aria-label="Find in file…"]');
       const panel = document.querySelector('[data-testid=reference-panel]');
       const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
       // The window's own cost of showing a change: a plain input outside the panel.
       const plain = [];
       const probe = document.createElement('input');
       probe.style.position = 'fixed';
       document.body.appendChild(probe);
       for (let i = 0; i < 9; i++) { await frame(); const t = performance.now(); probe.value = 'x'.repeat(i + 1); await frame(); plain.push(performance.now() - t); }
       probe.remove();
       const toFrame = [];
       const toResults = [];
       let text = '';
       for (const ch of 'service 1') {
         text += ch;
         await frame();
         set.call(box, text);
         const t0 = performance.now();
         box.dispatchEvent(new Event('input', { bubbles: true }));
         await frame();
         toFrame.push(performance.now() - t0);
         await until(() => panel.getAttribute('data-shown-query') === text);
         toResults.push(performance.now() - t0);
       }
       return { plain, toFrame, toResults };
     }`,
  );
  console.log(
    `reference panel, a search keystroke over 3,000 blocks (target within one 16 ms frame): to the next frame ${summary(keystrokes.toFrame)}; to the list of matches ${summary(keystrokes.toResults)}; the overlay window showing any change (a plain input, no panel work) ${summary(keystrokes.plain)}`,
  );
  await s.click(await s.find('[data-testid="listen-toggle"]'));
  await s.switchToLabel('dashboard');

  // --- 4. the stored reviews ---
  const stored = await inPage(
    s,
    `async ({ recaps }) => {
       const evidence = (n) => Array.from({ length: 6 }, (_, i) => ({ quote: 'a quote of some twenty words taken from the transcript line number ' + n + ' part ' + i, speaker: 'You', severity: 'yellow', note: 'Worth a look at this one.' }));
       const review = (k) => ({ kind: 'interview', headline: 'Review ' + k, verdict: 'Solid with gaps.', summary: 'A summary of four sentences. '.repeat(4), overallScore: 4,
         dimensions: ['Structure', 'Specificity', 'Relevance', 'Depth', 'Communication'].map((label) => ({ label, score: 4, comment: 'A comment of a sentence.' })),
         keyPoints: Array.from({ length: 5 }, (_, i) => ({ text: 'Key point ' + i, evidence: evidence(i) })),
         questions: Array.from({ length: 8 }, (_, i) => ({ question: 'Question ' + i + ' as it was asked?', answerSummary: 'What the candidate said, in two sentences.', answeredWhatWasAsked: 'yes', madeSense: 'partly', score: 4,
           strengths: ['One', 'Two'], improvements: ['Three'], strongerAnswer: 'A stronger answer in markdown. '.repeat(12), evidence: evidence(i) })),
         strengths: ['a', 'b', 'c'], improvements: ['d', 'e'], recommendations: ['f', 'g'], moments: evidence(99) });
       const all = {};
       for (let k = 0; k < 50; k++) all['c' + k] = { conversationId: 'c' + k, scorecard: review(k), generatedAt: k, fingerprint: '1:1' };
       recaps.storeScorecards(all);
       const size = localStorage.getItem('conversation_scorecards_v1').length;
       const times = [];
       for (let i = 0; i < 10; i++) {
         const t0 = performance.now();
         recaps.writeScorecard({ conversationId: 'new' + i, scorecard: review(100 + i), fingerprint: '2:2' });
         times.push(performance.now() - t0);
       }
       return { size, times };
     }`,
  );
  console.log(
    `"conversation_scorecards_v1" with 50 interview reviews: ${stored.size.toLocaleString('en')} characters; one write (all of it rewritten): ${summary(stored.times)}`,
  );
} finally {
  await run?.stop();
  await srv.stop();
}
