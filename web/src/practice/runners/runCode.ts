// One entry for every language: what the workbench and lesson cells call.
import { runJavaScript } from './runJavaScript';
import { runPython } from './runPython';
import { runSql } from './runSql';
import type { RunResult } from './types';

export function runCode(language: string, code: string): Promise<RunResult> {
  if (language === 'python') return runPython(code);
  if (language === 'sql') return runSql(code);
  return runJavaScript(code);
}
