// The Python runner's worker, one per window: it loads the interpreter from the runtime's folder
// once, then runs code on request.
import type { loadPyodide as LoadPyodide } from 'pyodide';
import { pythonSandbox, type PythonSandbox } from './pythonEngine';
import { runnerScope } from './workerScope';

let sandbox: PythonSandbox | null = null;
let loading = false;

async function load(baseUrl: string): Promise<void> {
  try {
    const runtime = (await import(/* @vite-ignore */ `${baseUrl}pyodide.mjs`)) as { loadPyodide: typeof LoadPyodide };
    const pyodide = await runtime.loadPyodide({ indexURL: baseUrl });
    sandbox = pythonSandbox(pyodide);
    runnerScope.postMessage({ type: 'ready' });
  } catch (error) {
    runnerScope.postMessage({ type: 'failed', message: error instanceof Error ? error.message : String(error) });
  }
}

runnerScope.onmessage = (event) => {
  const request = event.data;
  if (request.type === 'load') {
    if (!loading) {
      loading = true;
      void load(request.baseUrl);
    }
    return;
  }
  if (request.type !== 'run') return;
  if (!sandbox) {
    runnerScope.postMessage({ type: 'result', id: request.id, ok: false, stdout: '', stderr: 'Python is not ready yet.' });
    return;
  }
  void sandbox.run(request.code).then((output) => runnerScope.postMessage({ type: 'result', id: request.id, ...output }));
};
