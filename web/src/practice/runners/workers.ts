// The runner workers: files of the program under /runners/, served with a content policy of their
// own (no page API is reachable from them, and they may fetch only the runtimes). Kept apart so
// that tests can hand in stand-ins.

export function createJavaScriptWorker(): Worker {
  return new Worker(new URL('./javascript.worker.ts', import.meta.url), { type: 'module', name: 'javascript-runner' });
}

export function createPythonWorker(): Worker {
  return new Worker(new URL('./python.worker.ts', import.meta.url), { type: 'module', name: 'python-runner' });
}

// A classic worker: the engine's script is loaded with importScripts.
export function createSqlWorker(): Worker {
  return new Worker(new URL('./sql.worker.ts', import.meta.url), { name: 'sql-runner' });
}
