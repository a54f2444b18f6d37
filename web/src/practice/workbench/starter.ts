// The code a coding question opens with: the question in a comment, a note on how to run, and a
// place to start.
import { SQL_FIXTURE_TABLES } from '../runners/fixture';
import type { CodingLanguage } from '../runners/types';

const QUESTION_CHARS = 220;

function questionLine(question: string): string {
  const text = question.replace(/\s+/g, ' ').trim();
  return text.length > QUESTION_CHARS ? `${text.slice(0, QUESTION_CHARS)}…` : text;
}

export function defaultCodingStarter(question: string, language: CodingLanguage = 'javascript'): string {
  const q = questionLine(question);
  if (language === 'sql') {
    return [
      '-- SQL interview practice',
      `-- ${q}`,
      '--',
      '-- These tables are already loaded in an in-memory SQLite database:',
      ...SQL_FIXTURE_TABLES.map((t) => `--   ${t.name}(${t.columns.join(', ')})`),
      '--',
      '-- Run (⌘/Ctrl+Enter) executes against sample rows, so you can check your own',
      "-- work. State the grain you're aiming for before you write the SELECT.",
      '',
      'SELECT *',
      'FROM orders',
      'LIMIT 10;',
      '',
    ].join('\n');
  }
  if (language === 'python') {
    return [
      '# Coding interview practice',
      `# ${q}`,
      '#',
      '# Write your solution below. Use print(...) to show results.',
      '# It runs in a local Python sandbox; the first run loads Python once, which takes a few seconds.',
      '',
      'def solve():',
      '    # TODO: implement',
      '    return None',
      '',
      '',
      '# Quick self-checks — edit these for the problem',
      'print("result:", solve())',
      '',
    ].join('\n');
  }
  return [
    '/*',
    ' * Coding interview practice',
    // A question holding "*/" must not end the comment early.
    ` * ${q.replaceAll('*/', '* /')}`,
    ' *',
    ' * Write your solution below. Use console.log(...) to show results.',
    ' * Tip: assert(condition, "message") throws if the check fails.',
    ' */',
    '',
    'function solve() {',
    '  // TODO: implement',
    '  return null;',
    '}',
    '',
    '// Quick self-checks — edit these for the problem',
    'console.log("result:", solve());',
    '',
  ].join('\n');
}
