// The grade of a drawing as the model writes it, read leniently: whatever is missing takes a
// default, and a reply that cannot be read still gives a verdict the user can act on.
import { parseJsonFromLLM } from '../../ai';

export interface DesignVerdict {
  passed: boolean;
  score: number;
  feedback: string;
  strengths: string[];
  improvements: string[];
  hints: string[];
  // One Mermaid flowchart per hint, "" where a hint has none.
  hintDiagrams: string[];
  modelAnswer: string;
}

export const CUT_OFF_FEEDBACK = 'Couldn’t fully parse the grade (response was cut off). Try Check again. Your score fields may still be partial.';
export const UNREADABLE_FEEDBACK = 'Could not parse a full grade. Review the diagram and try again.';
const RAW_FEEDBACK_CHARS = 400;

function record(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function score(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(n)) return 3;
  return Math.min(5, Math.max(1, Math.round(n)));
}

// Checkmarks, arrows and bullets the model puts before list items.
const LEADING_MARKS = /^(?:[✓✔✗✘→\-•*]\s*)+/u;

function item(value: unknown): string {
  return typeof value === 'string' ? value.trim().replace(LEADING_MARKS, '').trim() : '';
}

function items(value: unknown): string[] {
  return Array.isArray(value) ? value.map(item).filter((s) => s !== '') : [];
}

// A text that is itself a grade in JSON (or the start of one), not feedback to show.
function looksLikeJsonGrade(text: string): boolean {
  const t = text.trim();
  return (t.startsWith('{') || t.startsWith('```')) && /"(passed|score|feedback)"\s*:/.test(t);
}

export function normalizeVerdict(raw: string): DesignVerdict {
  const reply = record(parseJsonFromLLM(raw));
  const s = score(reply.score);
  const improvements = items(reply.improvements);

  // Hints and their diagrams stay paired by position while empty hints are dropped.
  const rawHints = Array.isArray(reply.hints) ? reply.hints : [];
  const rawDiagrams = Array.isArray(reply.hintDiagrams) ? reply.hintDiagrams : [];
  const ownHints: string[] = [];
  const diagrams: string[] = [];
  rawHints.forEach((hint, i) => {
    const text = item(hint);
    if (text === '') return;
    ownHints.push(text);
    const diagram = rawDiagrams[i];
    diagrams.push(typeof diagram === 'string' ? diagram.trim() : '');
  });

  const given = typeof reply.feedback === 'string' ? reply.feedback.trim() : '';
  let feedback: string;
  if (given !== '' && !looksLikeJsonGrade(given)) feedback = given;
  else if (looksLikeJsonGrade(raw)) feedback = CUT_OFF_FEEDBACK;
  else if (raw.trim() !== '') feedback = raw.trim().slice(0, RAW_FEEDBACK_CHARS);
  else feedback = UNREADABLE_FEEDBACK;

  return {
    passed: typeof reply.passed === 'boolean' ? reply.passed : s >= 4,
    score: s,
    feedback,
    strengths: items(reply.strengths),
    improvements,
    hints: ownHints.length > 0 ? ownHints : improvements,
    hintDiagrams: ownHints.length > 0 ? diagrams : [],
    modelAnswer: typeof reply.modelAnswer === 'string' ? reply.modelAnswer.trim() : '',
  };
}
