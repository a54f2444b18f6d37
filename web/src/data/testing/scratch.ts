// Per-test scratch for tests that open pages over database files: a fresh folder for the files,
// the console methods the file silences, and, after each test, the pages it opened closed, the
// folder removed and every spy restored.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, vi } from 'vitest';

export interface Scratch {
  // A path inside this test's folder.
  file(name: string): string;
}

export function setUpScratch(prefix: string, pages: Array<{ close(): void }>, quiet: ReadonlyArray<'warn' | 'error' | 'debug'>): Scratch {
  let dir: string | undefined;
  beforeEach(() => {
    dir = mkdtempSync(join(tmpdir(), prefix));
    for (const method of quiet) vi.spyOn(console, method).mockImplementation(() => {});
  });
  afterEach(() => {
    for (const p of pages.splice(0)) p.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
    dir = undefined;
    vi.restoreAllMocks();
  });
  return {
    file(name) {
      if (!dir) throw new Error('the scratch folder exists only during a test');
      return join(dir, name);
    },
  };
}
