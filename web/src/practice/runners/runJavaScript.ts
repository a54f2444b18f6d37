// JavaScript runs in a worker of its own, made for the run and ended with it, whatever happens.
import { DEFAULT_TIMEOUT_MS } from './limits';
import type { RunnerReply, RunnerRequest, RunResult } from './types';
import { createJavaScriptWorker } from './workers';

let nextId = 0;

export function runJavaScript(code: string, timeoutMs: number = DEFAULT_TIMEOUT_MS): Promise<RunResult> {
  const started = performance.now();
  const id = ++nextId;
  return new Promise<RunResult>((resolve) => {
    const result = (ok: boolean, stdout: string, stderr: string, timedOut = false): RunResult => ({
      ok,
      stdout,
      stderr,
      timedOut,
      durationMs: Math.max(0, Math.round(performance.now() - started)),
    });
    let worker: Worker;
    try {
      worker = createJavaScriptWorker();
    } catch (error) {
      resolve(result(false, '', error instanceof Error && error.message ? error.message : 'Worker failed to run the code.'));
      return;
    }
    let done = false;
    const finish = (run: RunResult) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      worker.terminate();
      resolve(run);
    };
    const timer = setTimeout(() => finish(result(false, '', `Timed out after ${timeoutMs}ms (infinite loop or too slow).`, true)), timeoutMs);
    worker.onmessage = (event: MessageEvent<RunnerReply>) => {
      const reply = event.data;
      if (!reply || reply.type !== 'result' || reply.id !== id) return;
      finish(result(reply.ok === true, String(reply.stdout ?? ''), String(reply.stderr ?? '')));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      finish(result(false, '', event.message || 'Worker failed to run the code.'));
    };
    worker.postMessage({ type: 'run', id, code } satisfies RunnerRequest);
  });
}
