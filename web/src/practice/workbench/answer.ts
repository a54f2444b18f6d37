// A coding answer as it is drafted, submitted and stored with its turn.
import type { CodingLanguage, RunResult } from '../runners/types';

export interface CodingAnswer {
  language: CodingLanguage;
  code: string;
  run: RunResult | null;
}

// A fence longer than any run of backticks inside, so code or output holding ``` cannot end
// its block early.
export function fenceFor(text: string): string {
  let longest = 0;
  for (const run of text.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  return '`'.repeat(Math.max(3, longest + 1));
}

export function fenced(text: string, tag: string): string {
  const fence = fenceFor(text);
  return `${fence}${tag}\n${text}\n${fence}`;
}

export function formatCodingAnswer({ language, code, run }: CodingAnswer): string {
  const parts = [fenced(code.trimEnd(), language)];
  if (!run) {
    parts.push('', '_(Candidate submitted without running the code.)_');
    return parts.join('\n');
  }
  const stdout = run.stdout.trimEnd();
  const stderr = run.stderr.trimEnd();
  parts.push('', '### Run output', stdout.trim() === '' ? '_(no stdout)_' : fenced(stdout, 'text'));
  if (stderr.trim() !== '') parts.push('', '### Errors', fenced(stderr, 'text'));
  if (run.timedOut) parts.push('', '_Run timed out._');
  return parts.join('\n');
}
