// Python in the Python runner's service: a fresh interpreter for every run.
import { serviceRequest } from '../../bridge';
import { PYTHON_TIMEOUT_MS, runtimeLoadLimits } from './limits';
import { RuntimeHost } from './runtimeHost';
import { runtimeFolderOf } from './settings';
import type { RunResult } from './types';

const python = new RuntimeHost({
  request: (message, limitMs) => serviceRequest('python-runner', message, limitMs),
  folder: () => runtimeFolderOf('python'),
  loadLimitMs: () => runtimeLoadLimits().pythonMs,
  texts: {
    loadTimedOut: 'Timed out loading Python runtime',
    unavailable: 'Python runtime unavailable.',
    runTimedOut: 'Execution timed out (possible infinite loop).',
  },
});

export function preloadPython(): Promise<void> {
  return python.preload();
}

export function runPython(code: string, timeoutMs: number = PYTHON_TIMEOUT_MS): Promise<RunResult> {
  return python.run(code, timeoutMs);
}
