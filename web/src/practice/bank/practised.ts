// Which bank questions the user has practised, from the saved results: by bank id and by the
// question's normalised text, with the latest practice time and the best score.
import { listInterviewResults } from '../results/results';
import { SKIPPED_ANSWER, type InterviewResult } from '../results/types';
import type { BankQuestion } from './bankQueries';
import { formatBankQuestion } from './formatQuestion';

export interface PracticedInfo {
  lastPracticedAt: number;
  score?: number;
}

export type PracticedIndex = Map<string, PracticedInfo>;

const MAX_KEY_CHARS = 320;

export function normalizePracticeQuestionKey(text: string): string {
  return (text ?? '')
    .toLowerCase()
    .replace(/(```|~~~)[\s\S]*?(\1|$)/g, ' ')
    .replace(/[#*_`>~]+/g, ' ')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/[^\p{L}\p{N}\s.?!,;:'"/-]/gu, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, MAX_KEY_CHARS);
}

function record(index: PracticedIndex, key: string, at: number, score: number | undefined): void {
  const prior = index.get(key);
  if (!prior) {
    index.set(key, score === undefined ? { lastPracticedAt: at } : { lastPracticedAt: at, score });
    return;
  }
  prior.lastPracticedAt = Math.max(prior.lastPracticedAt, at);
  if (score !== undefined && (prior.score === undefined || score > prior.score)) prior.score = score;
}

function recordText(index: PracticedIndex, text: string, at: number, score: number | undefined): void {
  for (const form of new Set([normalizePracticeQuestionKey(text), normalizePracticeQuestionKey(formatBankQuestion(text))])) {
    if (form !== '') record(index, `text:${form}`, at, score);
  }
}

function isAnswered(answer: unknown): boolean {
  if (typeof answer !== 'string') return false;
  const a = answer.trim();
  return a !== '' && a !== SKIPPED_ANSWER;
}

// Only answered questions count: a question moved past without an answer was not practised.
export function buildPracticedQuestionIndex(results: readonly InterviewResult[] = listInterviewResults()): PracticedIndex {
  const index: PracticedIndex = new Map();
  for (const result of results) {
    const at = result.createdAt;
    const assessed = result.assessment?.questions ?? [];
    result.turns.forEach((turn, i) => {
      if (!isAnswered(turn.answer)) return;
      const score = turn.coding?.verdict?.score ?? turn.design?.verdict?.score ?? assessed[i]?.score;
      const bankId = result.bankQuestionIds?.[i];
      if (bankId) record(index, `id:${bankId}`, at, score);
      recordText(index, turn.question, at, score);
    });
    assessed.forEach((q, i) => {
      if (!isAnswered(result.turns[i]?.answer)) return;
      recordText(index, q.question, at, q.score);
    });
  }
  return index;
}

export function getPracticedQuestionInfo(question: Pick<BankQuestion, 'id' | 'question'>, index: PracticedIndex): PracticedInfo | null {
  const byId = question.id ? index.get(`id:${question.id}`) : undefined;
  if (byId) return byId;
  const formatted = normalizePracticeQuestionKey(formatBankQuestion(question.question));
  const byFormatted = formatted ? index.get(`text:${formatted}`) : undefined;
  if (byFormatted) return byFormatted;
  const raw = normalizePracticeQuestionKey(question.question);
  return (raw ? index.get(`text:${raw}`) : undefined) ?? null;
}
