// Interview practice's report and saved results in the real web view of the program.
//
// Report: an assessment of 20 questions, each with a model answer holding a code panel, mounted
// into the dashboard. "First render" runs from the mount until every question's card is in the
// document and a frame has been painted; the code panels' editor loads on its own after that. For
// the whole stretch until all 20 editors show their lines, the page's stalls (gaps of its own
// timer over 25 ms) are charged with the main thread's time read from /proc, and the longest is
// reported as the longest task. The page's first report also loads and starts the editor's
// engine, one task that no page can split; it is reported apart.
//
// Saving: 100 results of about 20 KB each are stored, then one more is saved as a session saves
// it (the list read, the new one put first, the list written and its synced copy started); the
// time is that of the call, the synced copy's database write following in the background.
//
// Environment: TAVELIN_BIN (set by the harness), BENCH_ROUNDS (default 5).
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { signIn } from '../../tests/e2e/lib/signIn.mjs';
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';
import { pageProcess, watchMainThread } from '../web/mainThread.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/practice/run.sh)');
  process.exit(2);
}

const fmt = (ms) => `${ms.toFixed(1)} ms`.padStart(10);
const line = (name, xs) => console.log(`  ${name.padEnd(52)} median ${fmt(median(xs))}  min ${fmt(Math.min(...xs))}  max ${fmt(Math.max(...xs))}`);

const modulePath = () => {
  const manifest = JSON.parse(readFileSync(path.join(ROOT, 'web/dist/.vite/manifest.json'), 'utf8'));
  return `/${manifest['src/practice/standalone.tsx'].file}`;
};

function assessment(n) {
  const code = (i) =>
    [
      'function solve' + i + '(nums, target) {',
      '  // one pass with a map of what was seen',
      '  const seen = new Map();',
      '  for (let j = 0; j < nums.length; j++) {',
      '    const need = target - nums[j];',
      '    if (seen.has(need)) return [seen.get(need), j];',
      '    seen.set(nums[j], j);',
      '  }',
      '  return [];',
      '}',
    ].join('\n');
  return {
    overallScore: 4,
    overallSummary: 'Correct solutions with clear reasoning; complexity analysis was sometimes missing.',
    strengths: ['Clear variable names', 'Tested edge cases'],
    improvements: ['State complexity up front'],
    recommendations: ['Practise sliding-window problems'],
    questions: Array.from({ length: n }, (_, i) => ({
      question: `Problem ${i + 1}: given an array of integers and a target, return the indices of two numbers that add up to the target.`,
      answer: '```javascript\n' + code(i) + '\n```\n\n### Run output\n\n```text\n[0, 1]\n```',
      score: 3 + (i % 3),
      strengths: ['Correct', 'Readable'],
      improvements: ['Mention O(n) time'],
      modelAnswerHint: 'A single pass with a hash map gives O(n) time and O(n) space.',
      modelAnswer: `Use a map from value to index.\n\n\`\`\`javascript\n${code(i)}\n\`\`\`\n\n- Walk once, look up the complement.\n- **Complexity:** O(n) time, O(n) space.`,
      designImageBase64: null,
    })),
  };
}

const REPORT = `
const [modulePath, assessment, done] = arguments;
import(modulePath).then(async (m) => {
  document.querySelectorAll('[data-report-probe]').forEach((e) => e.remove());
  const host = document.createElement('div');
  host.dataset.reportProbe = '';
  host.style.cssText = 'position:absolute;top:0;left:0;width:900px;background:white;z-index:2147483647';
  document.body.appendChild(host);
  const stalls = [];
  let live = true;
  let last = performance.now();
  const probe = () => {
    const now = performance.now();
    if (now - last > 25) stalls.push([last, now]);
    last = now;
    if (live) setTimeout(probe, 5);
  };
  setTimeout(probe, 5);
  await new Promise((r) => setTimeout(r, 50));
  const t0 = performance.now();
  const mounted = m.mountAssessmentReport(host, { assessment, templateTitle: 'Bench', coding: true, onPracticeAgain() {}, onBackToSetup() {} });
  const wait = async (test, ms) => {
    const deadline = performance.now() + ms;
    while (!test()) {
      if (performance.now() > deadline) return false;
      await new Promise((r) => setTimeout(r, 2));
    }
    return true;
  };
  await wait(() => host.querySelectorAll('[data-testid="question-feedback"]').length === assessment.questions.length, 10000);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const rendered = performance.now();
  const editors = await wait(() => host.querySelectorAll('[data-code-panel] .monaco-editor .view-lines').length === assessment.questions.length, 30000);
  const settled = performance.now();
  await new Promise((r) => setTimeout(r, 100));
  live = false;
  mounted.unmount();
  host.remove();
  done({ origin: performance.timeOrigin, t0, rendered, settled, editors, stalls: stalls.filter(([a, b]) => b >= t0 && a <= settled) });
}, (e) => done({ error: String(e && e.stack || e) }));`;

const SAVE = `
const [modulePath, count, bytes, done] = arguments;
import(modulePath).then(async (m) => {
  const filler = 'x'.repeat(bytes);
  const result = (i) => ({ id: 'result_bench_' + i, templateId: 'builtin-cto', templateTitle: 'CTO ' + i, createdAt: Date.now() - i * 1000,
    assessment: { overallScore: 4, overallSummary: filler, strengths: [], improvements: [], recommendations: [], questions: [] },
    turns: [{ question: 'Q', answer: 'A' }] });
  localStorage.setItem('interview_results_v1', JSON.stringify(Array.from({ length: count }, (_, i) => result(i))));
  const before = localStorage.getItem('interview_results_v1').length;
  const t0 = performance.now();
  m.saveInterviewResult({ templateId: 'builtin-cto', templateTitle: 'CTO', assessment: result(0).assessment, turns: [{ question: 'Q', answer: 'A' }] });
  const ms = performance.now() - t0;
  const after = m.listInterviewResults().length;
  done({ ms, before, after });
}, (e) => done({ error: String(e && e.stack || e) }));`;

async function main() {
  console.log(
    `interview practice report and results; load average ${loadavg()
      .map((l) => l.toFixed(1))
      .join(' ')}`,
  );
  const srv = await startServer();
  const run = await startTavelin({ profile: 'bench-practice-report', env: srv.appEnv });
  try {
    const s = run.session;
    await signIn(s, srv, 'bench-report@example.com');
    await s.switchToLabel('dashboard');
    await s.request('POST', '/timeouts', { script: 120_000 });
    const mod = modulePath();
    const pid = await pageProcess(run.app.pid, s);
    const main = watchMainThread(pid);
    const data = assessment(20);
    const rounds = [];
    for (let r = 0; r < ROUNDS + 1; r++) {
      const res = await s.executeAsync(REPORT, [mod, data], 120_000);
      if (res.error) throw new Error(res.error);
      if (!res.editors) throw new Error('the code panels did not all load');
      const epoch = (t) => res.origin + t;
      const work = ([a, b]) => main.between(epoch(a), epoch(b)).run;
      rounds.push({
        render: res.rendered - res.t0,
        settle: res.settled - res.t0,
        longest: Math.max(0, ...res.stalls.map(work)),
        longestWall: Math.max(0, ...res.stalls.map(([a, b]) => b - a)),
      });
    }
    main.stop();
    const [cold, ...warm] = rounds;
    console.log('a report of 20 questions, each with a code panel');
    line("first render (cold: the page's first report)", [cold.render]);
    line(
      'first render (later reports)',
      warm.map((r) => r.render),
    );
    line('until all 20 editors show their code (cold)', [cold.settle]);
    line(
      'until all 20 editors show their code (later)',
      warm.map((r) => r.settle),
    );
    line('longest task, main-thread time (cold: the editor engine loads)', [cold.longest]);
    line(
      'longest task, main-thread time (later reports)',
      warm.map((r) => r.longest),
    );
    line(
      '  its wall time (later reports)',
      warm.map((r) => r.longestWall),
    );

    const saves = [];
    for (let r = 0; r < ROUNDS; r++) {
      const res = await s.executeAsync(SAVE, [mod, 100, 20_000], 60_000);
      if (res.error) throw new Error(res.error);
      if (res.after !== 100) throw new Error(`the list holds ${res.after} results after the save`);
      saves.push(res.ms);
      console.log(`    (list of ${(res.before / 1024 / 1024).toFixed(2)} MiB of characters before the save)`);
    }
    console.log('saving a result beside 100 of 20 KB');
    line('saveInterviewResult', saves);
  } finally {
    await run.stop();
    await srv.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
