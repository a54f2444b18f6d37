// How long candidate code may run, and how long a runtime may take to arrive.

export const DEFAULT_TIMEOUT_MS = 4_000;
export const PYTHON_TIMEOUT_MS = 10_000;
export const SQL_TIMEOUT_MS = 8_000;

export const PYTHON_LOAD_TIMEOUT_MS = 90_000;
export const SQL_LOAD_TIMEOUT_MS = 60_000;

// Result grids show at most this many rows, and cells of at most this many characters.
export const SQL_MAX_ROWS = 50;
export const SQL_MAX_CELL_CHARS = 40;

export interface LoadLimits {
  pythonMs: number;
  sqlMs: number;
}

const loadLimits: LoadLimits = { pythonMs: PYTHON_LOAD_TIMEOUT_MS, sqlMs: SQL_LOAD_TIMEOUT_MS };

export function runtimeLoadLimits(): Readonly<LoadLimits> {
  return loadLimits;
}

// Scripts that drive the real program (end-to-end tests, benchmarks) shorten the load limits so
// that a runtime that never answers fails within their own time; nothing in the program calls it.
export function setRuntimeLoadLimits(next: Partial<LoadLimits>): void {
  if (next.pythonMs !== undefined) loadLimits.pythonMs = next.pythonMs;
  if (next.sqlMs !== undefined) loadLimits.sqlMs = next.sqlMs;
}
