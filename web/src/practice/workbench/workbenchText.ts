// What the workbench shows that depends on nothing but its inputs.
import type { CodingLanguage, RunResult } from '../runners/types';
import { defaultCodingLanguage } from './language';

export function consoleText(language: CodingLanguage, run: RunResult | null): string {
  if (!run) {
    return language === 'sql' ? 'Your result set appears here after you Run the query.' : 'Output appears here after you click Run.';
  }
  const status = run.timedOut ? 'timed out' : `${run.ok ? 'ok' : 'error'} · ${run.durationMs}ms`;
  const parts = [status, run.stdout.trimEnd()];
  if (run.stderr.trim()) parts.push('--- stderr ---', run.stderr.trimEnd());
  return parts.filter((p, i) => i === 0 || p !== '').join('\n');
}

// The language a question opens in: a loop round's fixed one, else the one given, else the
// question's own.
export function initialWorkbenchLanguage(question: string, roundLanguage?: CodingLanguage, initialLanguage?: CodingLanguage): CodingLanguage {
  return roundLanguage ?? initialLanguage ?? defaultCodingLanguage(question);
}

// A new question keeps the language in use, except that SQL follows the question: a SQL question
// opens in SQL, and SQL gives way to what the next question asks for.
export function languageForNewQuestion(question: string, current: CodingLanguage, roundLanguage?: CodingLanguage): CodingLanguage {
  if (roundLanguage) return roundLanguage;
  const next = defaultCodingLanguage(question);
  return next === 'sql' || current === 'sql' ? next : current;
}

export interface HintPart {
  text: string;
  // The hint's code, when it carries a fenced block.
  code: string | null;
}

const FENCE = /(`{3,})[^\n`]*\n([\s\S]*?)\n?\1/;

// A hint's prose and the code of its first fenced block.
export function splitHint(hint: string): HintPart {
  const match = FENCE.exec(hint);
  if (!match) return { text: hint.trim(), code: null };
  const text = (hint.slice(0, match.index) + hint.slice(match.index + match[0].length)).trim();
  return { text, code: match[2] ?? '' };
}

// What "Insert into editor" puts in for a model answer: its first fenced block's code, else all of it.
export function insertableAnswer(answer: string): string {
  const match = FENCE.exec(answer);
  return match ? (match[2] ?? '') : answer.trim();
}
