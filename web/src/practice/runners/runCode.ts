// One entry for every language: what the workbench and lesson cells call.
import { runJavaScript } from './runJavaScript';
import { preloadPython, runPython } from './runPython';
import { preloadSql, runSql } from './runSql';
import type { RunResult } from './types';

export function runCode(language: string, code: string): Promise<RunResult> {
  if (language === 'python') return runPython(code);
  if (language === 'sql') return runSql(code);
  return runJavaScript(code);
}

// Starts loading the runtime of a language that needs one (Python, SQL).
export function preloadRuntime(language: string): void {
  if (language === 'python') preloadPython();
  else if (language === 'sql') preloadSql();
}
