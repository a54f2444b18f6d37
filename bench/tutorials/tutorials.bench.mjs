// Tutorials benchmark (see run.sh). Environment: BENCH_TUTORIALS_ROUNDS (default 7).
//
// - assemble in the page: the curriculum pipeline (src/tutorials/pipeline) bundled as one script
//   and run in the dashboard window over the pages of the built-in course (132 pages); aim 150 ms.
// - fetch + assemble + render: the built-in course published on the local server, then the
//   sidebar's "Tutorials" link clicked; from the click to the first frame that shows the published
//   copy; aim 400 ms.
// - "/tutorials" painted: from the click on the sidebar link to the first frame that shows the
//   page (nothing published); aim 300 ms. The first round loads the page's chunk.
// - a lesson with eight code cells: from the click on its link to the first frame with all eight
//   editors (the bundled code editor, up) and Run buttons in place; aim 500 ms. As the first
//   lesson of a freshly loaded window, clicked as soon as its course page shows (the editor's
//   engine loads with it) and after 1.5 s on the course page (the tutorial pages load the engine
//   once they are on screen), and opened again from its course page.
// - a Python cell in a program just started: the lesson above opened in a fresh program, its
//   first cell's Python tab chosen and Run pressed as soon as the cell shows; to the run's
//   output, from the press and from the navigation. Aim 2500 ms.
// - sizes: the tutorials chunk in dist/, the built-in tree's JSON and the diagrams' style sheet.
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { signIn } from '../../tests/e2e/lib/signIn.mjs';
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';
import { readCurriculumPages } from '../../web/vite/curriculumPlugin.js';
import { loadPipeline, pipelineScript } from '../../web/vite/pipelineTools.js';

// The readiness checks handed to clickUntil are sent to the page as source and run there.
/* global document -- defined in the page those checks run in */
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const WEB = path.join(ROOT, 'web');
const ROUNDS = Number(process.env.BENCH_TUTORIALS_ROUNDS ?? 7);
const ORIGIN = 'tavelin://localhost';

if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/tutorials/run.sh)');
  process.exit(2);
}

const fmt = (xs) => `median ${median(xs).toFixed(1)} ms (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)}, n ${xs.length})`;
const line = (label, xs) => console.log(`  ${label.padEnd(44)} ${fmt(xs)}`);

const pages = readCurriculumPages(path.join(WEB, 'src/tutorials/curriculum'));

// Clicks the link to `href` and resolves with the time to the first frame in which `ready()`
// holds (page clock, ms).
const clickUntilScript = (ready) => `
const [href, done] = arguments;
const ready = ${ready};
const link = [...document.querySelectorAll('a')].find((a) => a.getAttribute('href') === href);
if (!link) { done({ error: 'no link to ' + href }); return; }
const start = performance.now();
link.click();
const check = () => {
  if (ready()) { requestAnimationFrame(() => done({ ms: performance.now() - start })); return; }
  if (performance.now() - start > 20000) { done({ error: 'not ready after 20 s' }); return; }
  requestAnimationFrame(check);
};
requestAnimationFrame(check);
`;

async function clickUntil(s, href, ready) {
  const r = await s.executeAsync(clickUntilScript(String(ready)), [href], 30_000);
  if (r.error) throw new Error(r.error);
  return r.ms;
}

function rowsOf(list) {
  const at = new Date().toISOString();
  return list.map((p, k) => ({
    id: `bench-${k}`,
    kind: p.sourcePath.endsWith('_track.md') ? 'track' : p.sourcePath.endsWith('_module.md') ? 'module' : 'lesson',
    source_path: p.sourcePath,
    published_markdown: p.markdown,
    published_hash: `${k}-${p.markdown.length}`,
    published_at: at,
  }));
}

function eightCellLesson() {
  const cell = (k) =>
    [
      `### Step ${k}: Cell ${k}`,
      '```js run',
      `console.log(${k} * ${k})`,
      '```',
      '```output',
      String(k * k),
      '```',
      '```python run alt',
      `print(${k} * ${k})`,
      '```',
      '```output',
      String(k * k),
      '```',
    ].join('\n');
  return {
    sourcePath: 'curriculum/coding/01-foundations/99-eight-cells.md',
    markdown: [
      '---',
      'title: Eight cells',
      'summary: A lesson with eight code cells.',
      'minutes: 20',
      'objectives:',
      '  - Run cells',
      '  - Edit cells',
      'sources:',
      '  - https://en.wikipedia.org/wiki/Algorithm',
      '---',
      'Eight cells follow.',
      ...Array.from({ length: 8 }, (_, k) => cell(k + 1)),
    ].join('\n'),
  };
}

// A program started afresh opens the lesson at `path`; as soon as its first cell shows, its
// Python tab is chosen and Run pressed. Times from then, and from the navigation, to the output.
async function pythonCellAfterRestart(srv, path) {
  const app = await startTavelin({ profile: 'bench-tutorials-restart', env: srv.appEnv });
  try {
    const s = app.session;
    await signIn(s, srv, 'bench-restart@example.com');
    await s.waitFor('[data-testid="dashboard-frame"]', 20_000);
    await s.request('POST', '/timeouts', { script: 120_000 });
    const opened = Date.now();
    await s.navigate(`${ORIGIN}${path}`);
    await s.request('POST', '/timeouts', { script: 120_000 });
    const r = await s.executeAsync(
      `const done = arguments[0];
       const started = performance.now();
       const step = () => {
         const cell = document.querySelector('[data-testid="code-cell"]');
         const tab = cell && [...cell.querySelectorAll('[role="tab"]')].find((b) => b.textContent === 'Python');
         const run = cell && [...cell.querySelectorAll('button')].find((b) => b.textContent === 'Run' && !b.disabled);
         if (!tab || !run) {
           if (performance.now() - started > 30000) return done({ error: 'no Python cell after 30 s' });
           return requestAnimationFrame(step);
         }
         tab.click();
         const pressed = performance.now();
         requestAnimationFrame(() => {
           [...cell.querySelectorAll('button')].find((b) => b.textContent === 'Run').click();
           const wait = () => {
             if (cell.querySelector('[data-testid="run-badge"]')) {
               return done({ run: performance.now() - pressed, output: cell.querySelector('[data-testid="run-output"]').textContent });
             }
             if (performance.now() - pressed > 60000) return done({ error: 'no output after 60 s' });
             requestAnimationFrame(wait);
           };
           wait();
         });
       };
       step();`,
      [],
      120_000,
    );
    if (r.error) throw new Error(r.error);
    if (r.output.trim() !== '1') throw new Error(`the Python cell printed ${JSON.stringify(r.output)}`);
    return { run: r.run, total: Date.now() - opened };
  } finally {
    await app.stop();
  }
}

async function main() {
  console.log(`tavelin tutorials benchmark: ${TAVELIN_BIN}`);
  // Sizes.
  const module = await loadPipeline();
  const assembled = module.assembleCurriculum(pages);
  const treeJson = JSON.stringify(assembled.tracks).length;
  const css = [...new Set(assembled.vizCss)].join('\n').length;
  const manifest = JSON.parse(readFileSync(path.join(WEB, 'dist/.vite/manifest.json'), 'utf8'));
  const chunk = manifest['src/tutorials/index.ts'];
  const chunkBytes = chunk ? statSync(path.join(WEB, 'dist', chunk.file)).size : null;
  console.log('sizes');
  console.log(`  pages of the built-in tree                   ${pages.length}`);
  console.log(`  built-in tree as JSON                        ${(treeJson / 1024).toFixed(1)} KiB`);
  console.log(`  diagrams' style sheet (built-in)             ${(css / 1024).toFixed(1)} KiB`);
  if (chunkBytes !== null) console.log(`  tutorials chunk (${chunk.file})   ${(chunkBytes / 1024).toFixed(1)} KiB`);

  const srv = await startServer();
  const app = await startTavelin({ profile: 'bench-tutorials', env: srv.appEnv });
  const s = app.session;
  try {
    await signIn(s, srv, 'bench-reader@example.com');
    await s.waitFor('[data-testid="dashboard-frame"]', 20_000);
    await s.request('POST', '/timeouts', { script: 120_000 });

    // Assembly in the page.
    const script = await pipelineScript();
    const timings = await s.executeAsync(
      `const [pages, rounds, done] = arguments;
       ${script}
       const times = [];
       let tracks = 0;
       for (let i = 0; i < rounds + 1; i++) {
         const t0 = performance.now();
         const r = TavelinCurriculum.assembleCurriculum(pages);
         const t = performance.now() - t0;
         if (i > 0) times.push(t); else times.unshift(t);
         tracks = r.tracks.length;
       }
       done({ first: times.shift(), times, tracks });`,
      [pages, ROUNDS],
      120_000,
    );
    console.log('assembleCurriculum in the page (132 pages)');
    console.log(`  first run                                    ${timings.first.toFixed(1)} ms`);
    line('later runs', timings.times);

    // "/tutorials" painted after a navigation, nothing published.
    await srv.control.rows('curriculum_pages', [], { replace: true });
    const painted = [];
    for (let i = 0; i < ROUNDS + 1; i++) {
      await clickUntil(s, '/dashboard', () => !document.querySelector('[aria-label="Interview types"]'));
      painted.push(
        await clickUntil(
          s,
          '/tutorials',
          () => [...document.querySelectorAll('h1')].some((h) => h.textContent === 'Interview school') && !!document.querySelector('[aria-label="Interview types"]'),
        ),
      );
    }
    console.log('"/tutorials" painted after the sidebar click (built-in copy)');
    console.log(`  first (loads the chunk)                      ${painted[0].toFixed(1)} ms`);
    line('later', painted.slice(1));

    // Published: fetch, assemble and show.
    const published = pages.map((p) =>
      p.sourcePath === 'curriculum/behavioral/_track.md'
        ? { ...p, markdown: p.markdown.replace('title: Behavioral interviews', 'title: Behavioral interviews, published') }
        : p,
    );
    published.push(eightCellLesson());
    await srv.control.rows('curriculum_pages', rowsOf(published), { replace: true });
    const fetched = [];
    for (let i = 0; i < ROUNDS; i++) {
      await clickUntil(s, '/dashboard', () => !document.querySelector('[aria-label="Interview types"]'));
      fetched.push(await clickUntil(s, '/tutorials', () => document.body.innerText.includes('Behavioral interviews, published')));
    }
    console.log(`published copy (${published.length} pages) shown after the sidebar click: fetch + assemble + render`);
    line('to the published course on screen', fetched);

    // A lesson with eight code cells: opened first in a freshly loaded window (the editor's
    // engine loads with it), then again from its course page (the engine is there already).
    // (The checks run in the page: they may name nothing of this script.)
    const eightReady = () => {
      const cells = document.querySelectorAll('[data-testid="code-cell"]');
      return (
        cells.length === 8 &&
        [...cells].every((c) => c.querySelector('.monaco-editor textarea') && [...c.querySelectorAll('button')].some((b) => b.textContent === 'Run' && !b.disabled))
      );
    };
    const LESSON = '/tutorials/coding/foundations/eight-cells';
    const first = [];
    const paused = [];
    const again = [];
    for (let i = 0; i < ROUNDS; i++) {
      await s.navigate(`${ORIGIN}/tutorials/coding`);
      await s.request('POST', '/timeouts', { script: 120_000 });
      await s.waitFor(`a[href="${LESSON}"]`, 20_000);
      first.push(await clickUntil(s, LESSON, eightReady));
      // A reader who looks at the course page for a moment: the engine loaded meanwhile.
      await s.navigate(`${ORIGIN}/tutorials/coding`);
      await s.request('POST', '/timeouts', { script: 120_000 });
      await s.waitFor(`a[href="${LESSON}"]`, 20_000);
      await new Promise((r) => setTimeout(r, 1500));
      paused.push(await clickUntil(s, LESSON, eightReady));
      await clickUntil(
        s,
        '/tutorials/coding',
        () => !document.querySelector('[data-testid="code-cell"]') && !!document.querySelector('a[href="/tutorials/coding/foundations/eight-cells"]'),
      );
      again.push(await clickUntil(s, LESSON, eightReady));
    }
    console.log('lesson with eight code cells, from the click to every editor and Run button in place');
    line('first in the window, clicked at once', first);
    line('first in the window, after 1.5 s on course', paused);
    line('opened again from its course', again);

    console.log('a Python cell in a program just started (aim 2500 ms)');
    const cell = await pythonCellAfterRestart(srv, LESSON);
    console.log(`  Run pressed as soon as the cell shows, to its output    ${cell.run.toFixed(0)} ms`);
    console.log(`  from opening the lesson to the cell's output             ${cell.total.toFixed(0)} ms`);
  } finally {
    await app.stop();
    await srv.stop();
  }
}

await main();
