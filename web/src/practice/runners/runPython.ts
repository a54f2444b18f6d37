// Python in the window's one Python worker.
import { PYTHON_TIMEOUT_MS, runtimeLoadLimits } from './limits';
import { RuntimeHost } from './runtimeHost';
import { runtimeFolderOf } from './settings';
import type { RunResult } from './types';
import { createPythonWorker } from './workers';

const python = new RuntimeHost({
  createWorker: createPythonWorker,
  folder: () => runtimeFolderOf('python'),
  loadLimitMs: () => runtimeLoadLimits().pythonMs,
  texts: {
    loadTimedOut: 'Timed out loading Python runtime',
    unavailable: 'Python runtime unavailable.',
    runTimedOut: 'Execution timed out (possible infinite loop).',
  },
});

export function preloadPython(): void {
  python.preload();
}

export function runPython(code: string, timeoutMs: number = PYTHON_TIMEOUT_MS): Promise<RunResult> {
  return python.run(code, timeoutMs);
}
