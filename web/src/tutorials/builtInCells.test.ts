// @vitest-environment node
// Every runnable cell of the built-in course, run by the engines the runner workers run, over the
// npm packages the program ships: JavaScript in a worker thread of its own (as each run gets a
// worker of its own), Python in one Pyodide interpreter, SQL through sql.js over the sample
// database. What the reader sees after Run must be the expected output the lesson shows before.
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';
import { loadPyodide } from 'pyodide';
import initSqlJs, { type SqlJsStatic } from 'sql.js';
import { build, type Rolldown } from 'vite';
import { beforeAll, describe, expect, it } from 'vitest';
import { DEFAULT_TIMEOUT_MS, pythonSandbox, runSqlScript, type PythonSandbox } from '../practice';
import { CURRICULUM } from './builtInCurriculum';
import { runOutputText } from './cell';
import type { CodeLang } from './pipeline/types';
import type { RunResult } from './runner';

interface Cell {
  name: string;
  lang: CodeLang;
  code: string;
  output: string | undefined;
}

const cells: Cell[] = CURRICULUM.flatMap((track) =>
  track.modules.flatMap((module) =>
    module.lessons.flatMap((lesson) =>
      lesson.blocks.flatMap((block, k) =>
        block.type === 'code'
          ? [block, ...block.alts].map((tab) => ({ name: `${lesson.slug} block ${k} (${tab.lang})`, lang: tab.lang, code: tab.code, output: tab.output }))
          : [],
      ),
    ),
  ),
);
const ofLanguage = (lang: CodeLang) => cells.filter((c) => c.lang === lang);

const asRun = (output: { ok: boolean; stdout: string; stderr: string }, timedOut = false): RunResult => ({ ...output, timedOut, durationMs: 0 });

// The JavaScript sandbox as one plain module, the way the worker bundle carries it.
async function sandboxModule(): Promise<string> {
  const entry = fileURLToPath(new URL('../practice/runners/jsSandbox.ts', import.meta.url));
  const out = (await build({
    configFile: false,
    logLevel: 'silent',
    build: { write: false, minify: false, lib: { entry, formats: ['es'], fileName: 'sandbox' } },
  })) as Rolldown.RolldownOutput[];
  const chunk = out[0]!.output.find((o) => o.type === 'chunk');
  return chunk!.code;
}

function workerSource(sandbox: string): string {
  const url = `data:text/javascript,${encodeURIComponent(sandbox)}`;
  return [
    "import { parentPort, workerData } from 'node:worker_threads';",
    `const { runInSandbox } = await import(${JSON.stringify(url)});`,
    'parentPort.postMessage(await runInSandbox(workerData));',
  ].join('\n');
}

// One worker per run, ended when it replies or at the runner's time limit.
function runJavaScriptInWorker(source: string, code: string): Promise<RunResult> {
  return new Promise((resolve) => {
    const worker = new Worker(new URL(`data:text/javascript,${encodeURIComponent(source)}`), { workerData: code });
    const finish = (run: RunResult) => {
      clearTimeout(timer);
      void worker.terminate();
      resolve(run);
    };
    const timer = setTimeout(() => finish(asRun({ ok: false, stdout: '', stderr: 'timed out' }, true)), DEFAULT_TIMEOUT_MS);
    worker.once('message', (output: { ok: boolean; stdout: string; stderr: string }) => finish(asRun(output)));
    worker.once('error', (error) => finish(asRun({ ok: false, stdout: '', stderr: error.message })));
  });
}

function expectShown(cell: Cell, run: RunResult) {
  expect(run.timedOut, `${cell.name} timed out`).toBe(false);
  expect(run.ok, `${cell.name} failed:\n${run.stderr}`).toBe(true);
  if (cell.output !== undefined) expect(runOutputText(run), cell.name).toBe(cell.output);
}

describe('the built-in course cells', () => {
  it('are cells of all three languages, and every Python and SQL one states its output', () => {
    for (const lang of ['javascript', 'python', 'sql'] as const) expect(ofLanguage(lang).length, lang).toBeGreaterThan(0);
    expect(cells.filter((c) => c.lang !== 'javascript' && c.output === undefined).map((c) => c.name)).toEqual([]);
  });

  describe('JavaScript, in a worker thread', () => {
    let source: string;
    beforeAll(async () => {
      source = workerSource(await sandboxModule());
    });

    it.each(ofLanguage('javascript').map((c) => [c.name, c] as const))('%s', async (_name, cell) => {
      expectShown(cell, await runJavaScriptInWorker(source, cell.code));
    });
  });

  describe('Python, through Pyodide', () => {
    let python: PythonSandbox;
    beforeAll(async () => {
      python = pythonSandbox(await loadPyodide());
    }, 90_000);

    it.each(ofLanguage('python').map((c) => [c.name, c] as const))('%s', async (_name, cell) => {
      expectShown(cell, asRun(await python.run(cell.code)));
    });
  });

  describe('SQL, through sql.js over the sample database', () => {
    let engine: SqlJsStatic;
    beforeAll(async () => {
      engine = await initSqlJs();
    });

    it.each(ofLanguage('sql').map((c) => [c.name, c] as const))('%s', (_name, cell) => {
      expectShown(cell, asRun(runSqlScript(engine, cell.code)));
    });
  });
});
