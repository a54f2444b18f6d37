// A Python runner's worker: it serves one run. It loads the interpreter from the runtime's
// folder (with what the service page shares, and from a snapshot of a loaded interpreter when
// it has one, which skips the interpreter's start-up), then runs the code it gets and is ended.
import type { loadPyodide as LoadPyodide, PyodideInterface } from 'pyodide';
import { pythonSandbox, type PythonSandbox } from './pythonEngine';
import { takeSharedRuntime } from './sharedRuntime';
import type { RuntimeWorkerReply, RuntimeWorkerRequest } from './types';
import { runtimeScope } from './workerScope';

type Pyodide = PyodideInterface & { makeMemorySnapshot?: () => Uint8Array };
type LoadRequest = Extract<RuntimeWorkerRequest, { type: 'load' }>;

let sandbox: PythonSandbox | null = null;
let loading = false;
let ran = false;

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function load(request: LoadRequest): Promise<void> {
  const restore = request.shared ? takeSharedRuntime(request.baseUrl, request.shared) : () => {};
  // A lent snapshot goes back with the answer, before any code runs here.
  let snapshot = request.snapshot;
  const answer = (reply: RuntimeWorkerReply) => runtimeScope.postMessage(reply, snapshot ? [snapshot.buffer] : []);
  try {
    const runtime = (await import(/* @vite-ignore */ `${request.baseUrl}pyodide.mjs`)) as { loadPyodide: typeof LoadPyodide };
    const pyodide = (await runtime.loadPyodide({
      indexURL: request.baseUrl,
      _makeSnapshot: request.makeSnapshot === true,
      ...(snapshot ? { _loadSnapshot: snapshot } : {}),
    })) as Pyodide;
    restore();
    // The snapshot is taken before anything of ours has run in the interpreter, so every run
    // that starts from it starts from an interpreter nobody has used.
    if (request.makeSnapshot) {
      try {
        snapshot = pyodide.makeMemorySnapshot?.();
      } catch (error) {
        console.warn('No snapshot of the Python interpreter:', messageOf(error));
      }
    }
    sandbox = pythonSandbox(pyodide);
    answer({ type: 'ready', snapshot });
  } catch (error) {
    restore();
    answer({ type: 'failed', message: messageOf(error), snapshot });
  }
}

runtimeScope.onmessage = (event) => {
  const request = event.data;
  if (request.type === 'load') {
    if (!loading) {
      loading = true;
      void load(request);
    }
    return;
  }
  if (request.type !== 'run' || ran) return;
  ran = true;
  if (!sandbox) {
    runtimeScope.postMessage({ type: 'result', ok: false, stdout: '', stderr: 'Python is not ready yet.' });
    return;
  }
  void sandbox.run(request.code).then((output) => runtimeScope.postMessage({ type: 'result', ...output }));
};
