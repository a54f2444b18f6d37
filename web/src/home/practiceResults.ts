// The saved practice results as the home page reads them. The practice feature owns and writes
// "interview_results_v1"; this reads only what the figures need, and anything unreadable as
// nothing, so the figures are zeros until there are results.
import { STORAGE_KEYS, readJson } from '../data';

export interface PracticeResult {
  id: string;
  templateTitle: string;
  createdAt: number;
  overallScore: number;
  // The answer of every turn, as stored.
  answers: unknown[];
  // The question bank's ids behind the session, when it came from the bank.
  bankQuestionIds: string[];
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function strings(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string' && x !== '') : [];
}

export function readPracticeResults(): PracticeResult[] {
  const stored = readJson(STORAGE_KEYS.INTERVIEW_RESULTS);
  if (!Array.isArray(stored)) return [];
  return stored.filter(isObject).map((r) => {
    const assessment = isObject(r.assessment) ? r.assessment : {};
    const score = typeof assessment.overallScore === 'number' && Number.isFinite(assessment.overallScore) ? assessment.overallScore : 0;
    return {
      id: typeof r.id === 'string' ? r.id : '',
      templateTitle: typeof r.templateTitle === 'string' ? r.templateTitle : '',
      createdAt: typeof r.createdAt === 'number' ? r.createdAt : 0,
      overallScore: score,
      answers: Array.isArray(r.turns) ? r.turns.map((t) => (isObject(t) ? t.answer : undefined)) : [],
      bankQuestionIds: strings(r.bankQuestionIds),
    };
  });
}

// The bank questions behind the user's own templates.
export function readTemplateBankQuestionIds(): string[] {
  const stored = readJson(STORAGE_KEYS.INTERVIEW_TEMPLATES);
  if (!Array.isArray(stored)) return [];
  return stored.filter(isObject).flatMap((t) => strings(t.bankQuestionIds));
}
