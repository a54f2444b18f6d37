// What the code runners hand back, and what the page and the runner workers say to each other.

export type CodingLanguage = 'javascript' | 'python' | 'sql';

// Every runner returns one of these and never throws.
export interface RunResult {
  ok: boolean;
  stdout: string;
  stderr: string;
  timedOut: boolean;
  // Wall time from the call, in whole milliseconds.
  durationMs: number;
}

// What a worker reports for one run; the page adds `timedOut` and the duration.
export interface RunOutput {
  ok: boolean;
  stdout: string;
  stderr: string;
}

// Page -> the JavaScript runner's worker: one run.
export interface RunnerRequest {
  type: 'run';
  id: number;
  code: string;
}

// The JavaScript worker -> page.
export type RunnerReply = { type: 'result'; id: number } & RunOutput;

// Page -> the Python or SQL runner's service page (through the program): load the runtime from
// its folder (ending in "/"), then run code; each run needs a load before it.
export type ServiceRequest = { type: 'load'; baseUrl: string } | { type: 'run'; code: string };

// The service page -> page: `ready` or `failed` for a load, `result` or `failed` for a run.
export type ServiceReply = { type: 'ready' } | { type: 'failed'; message: string } | ({ type: 'result' } & RunOutput);

// What the service page hands every worker of a runtime so that it need not fetch or compile it
// again: the compiled WebAssembly module, and the bytes of files of the runtime's folder by name.
export interface SharedRuntime {
  module?: WebAssembly.Module;
  files?: Record<string, ArrayBuffer>;
}

// The service page -> a Python or SQL worker, which serves one run: the load (with what it may
// start from: the shared runtime; for Python a snapshot of a loaded interpreter's memory, or a
// request to make one), then the run. The worker's answer to the load hands the snapshot back
// (the one it was lent, or the one it made).
export type RuntimeWorkerRequest =
  { type: 'load'; baseUrl: string; shared?: SharedRuntime; snapshot?: Uint8Array; makeSnapshot?: boolean } | { type: 'run'; code: string };

export type RuntimeWorkerReply = { type: 'ready'; snapshot?: Uint8Array } | { type: 'failed'; message: string; snapshot?: Uint8Array } | ({ type: 'result' } & RunOutput);
