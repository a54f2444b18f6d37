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

// Page -> worker. A JavaScript worker gets one `run`; the Python and SQL workers get `load` once
// (the runtime's folder, ending in "/") and then any number of runs.
export type RunnerRequest = { type: 'load'; baseUrl: string } | { type: 'run'; id: number; code: string };

// Worker -> page.
export type RunnerReply =
  | { type: 'ready' }
  | { type: 'failed'; message: string }
  | ({ type: 'result'; id: number } & RunOutput);
