// The session's rules that need no screen: its texts and timers, how "Next" goes on, and how a
// graded answer is kept.
import { SKIPPED_ANSWER, turnVerdict, type HistoryEntry, type PracticeDraft, type PracticeTurn } from '../results/types';

// How long the interviewer may take to begin: past the first, the request is given up; past the
// second, a question still waiting is reported. Tests shorten them.
export const SESSION_TIMERS = { slowFirstPieceMs: 25_000, silenceWatchdogMs: 30_000 };

export const INTERVIEWER_SLOW = 'The interviewer is taking too long to respond. Check your connection and try again.';
export const INTERVIEWER_SILENT = "The interviewer didn't respond. Check your connection and try again.";
export const EMPTY_QUESTION = 'The interviewer returned an empty question.';
export const QUESTION_FAILED = 'Failed to generate the next question.';
export const ASSESSMENT_FAILED = 'Failed to generate assessment.';
export const CODE_GRADE_FAILED = 'Failed to grade your solution.';
export const DESIGN_GRADE_FAILED = 'Failed to grade your design.';

// "m:ss" of what is left, rounded up to the second.
export function formatTimeLeft(ms: number): string {
  const total = Math.max(0, Math.ceil(ms / 1000));
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`;
}

export type NextStep = { kind: 'graded'; answer: string } | { kind: 'commit'; turn: PracticeTurn };

// What "Next" does for the question on screen: a graded answer goes on as it is; otherwise the
// draft (or "(skipped)") becomes its turn. A draft of code or a design keeps what it was made
// from beside its answer text.
export function nextTurn(turns: readonly PracticeTurn[], index: number, question: string, draft: string | PracticeDraft | null): NextStep {
  const current = turns[index];
  if (current && turnVerdict(current)) return { kind: 'graded', answer: current.answer };
  const d: PracticeDraft = typeof draft === 'string' ? { answer: draft } : (draft ?? { answer: '' });
  const answer = d.answer.trim();
  if (!answer) return { kind: 'commit', turn: { question, answer: SKIPPED_ANSWER } };
  return { kind: 'commit', turn: { ...d, question, answer } };
}

// "Next" on the newest question: its turn (when it needs one) and the conversation the
// interviewer sees, which gets the answer either way, a graded code or design answer too.
export function advance(
  turns: readonly PracticeTurn[],
  history: readonly HistoryEntry[],
  index: number,
  question: string,
  draft: string | PracticeDraft | null,
): { turns: PracticeTurn[]; history: HistoryEntry[] } {
  const step = nextTurn(turns, index, question, draft);
  const next = step.kind === 'graded' ? [...turns] : withTurn(turns, index, step.turn);
  const answer = step.kind === 'graded' ? step.answer : step.turn.answer;
  return { turns: next, history: [...history, { role: 'user', content: answer }] };
}

// The turns with `turn` as the answer of question `index` (written or replaced). A verdict that
// only carries hints (no score) is not a grade and is not attached.
export function withTurn(turns: readonly PracticeTurn[], index: number, turn: PracticeTurn): PracticeTurn[] {
  const clean: PracticeTurn = { ...turn };
  if (clean.coding?.verdict && !(clean.coding.verdict.score > 0)) clean.coding = { ...clean.coding, verdict: undefined };
  if (clean.design?.verdict && !(clean.design.verdict.score > 0)) clean.design = { ...clean.design, verdict: undefined };
  if (clean.coding && clean.coding.verdict === undefined) delete clean.coding.verdict;
  if (clean.design && clean.design.verdict === undefined) delete clean.design.verdict;
  return [...turns.slice(0, index), clean, ...turns.slice(index + 1)];
}
