// What a lesson's code cell shows, from nothing but its code and its run.
import type { RunResult } from './runner';

export const EDITOR_LINE_PX = 20;
const PADDING_PX = 24;
const MIN_PX = 120;
const MAX_PX = 520;

// The editor is sized to the code: a line is 20 px, within 120 to 520 px.
export function editorHeight(code: string): number {
  const lines = code.split('\n').length;
  return Math.min(MAX_PX, Math.max(MIN_PX, lines * EDITOR_LINE_PX + PADDING_PX));
}

export function runBadge(result: RunResult): string {
  if (result.timedOut) return 'timed out';
  return `${result.ok ? 'ok' : 'error'} · ${Math.round(result.durationMs)}ms`;
}

// Python ends every line it prints, JavaScript does not: the panel shows both without the
// trailing line breaks, as an expected output is written.
function withoutTrailingBreaks(text: string): string {
  return text.replace(/[\r\n]+$/, '');
}

// The run's output as the panel shows it: standard output (or "(no output)"), then the error
// output under a separator line when there is any.
export function runOutputText(result: RunResult): string {
  const stdout = withoutTrailingBreaks(result.stdout);
  const stderr = withoutTrailingBreaks(result.stderr);
  const shown = stdout === '' ? '(no output)' : stdout;
  return stderr === '' ? shown : `${shown}\n--- stderr ---\n${stderr}`;
}
