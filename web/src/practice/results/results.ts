// Saved practice results: a synced list, newest first, at most 100. A result that does not fit
// in local storage beside the others makes room by dropping the oldest; design images and scenes
// stay out of the stored copy, which would otherwise fill the origin's storage within a few
// results.
import { STORAGE_KEYS, checkedSetItem, readJson, setSyncedItem } from '../../data';
import { toast } from '../../ui';
import { isRecord } from '../base/ai';
import { QUESTION_CATEGORIES, type QuestionCategory } from '../templates/templates';
import type { InterviewAssessment, InterviewResult, PracticeTurn } from './types';

export const MAX_RESULTS = 100;
export const RESULTS_PAGE_SIZE = 9;

export const RESULT_NOT_SAVED = 'Couldn’t save this result';
export const RESULT_TOO_LARGE = 'It is too large for this device’s storage. The report stays open until you leave it.';

function randomBase36(n: number): string {
  let out = '';
  while (out.length < n) out += Math.random().toString(36).slice(2);
  return out.slice(0, n);
}

export function newResultId(now = Date.now()): string {
  return `result_${now.toString(36)}_${randomBase36(6)}`;
}

function list<T>(v: unknown): T[] {
  return Array.isArray(v) ? (v as T[]) : [];
}

// A stored result in a shape the screens can rely on; null for anything that is not one.
function readResult(v: unknown): InterviewResult | null {
  if (!isRecord(v) || typeof v.id !== 'string' || v.id === '') return null;
  const a = isRecord(v.assessment) ? v.assessment : {};
  const assessment: InterviewAssessment = {
    overallScore: typeof a.overallScore === 'number' ? a.overallScore : 3,
    overallSummary: typeof a.overallSummary === 'string' ? a.overallSummary : '',
    strengths: list<string>(a.strengths),
    improvements: list<string>(a.improvements),
    recommendations: list<string>(a.recommendations),
    questions: list<Record<string, unknown>>(a.questions)
      .filter(isRecord)
      .map((q) => ({
        question: typeof q.question === 'string' ? q.question : '',
        answer: typeof q.answer === 'string' ? q.answer : '',
        score: typeof q.score === 'number' ? q.score : 3,
        strengths: list<string>(q.strengths),
        improvements: list<string>(q.improvements),
        modelAnswerHint: typeof q.modelAnswerHint === 'string' ? q.modelAnswerHint : '',
        modelAnswer: typeof q.modelAnswer === 'string' ? q.modelAnswer : '',
        designImageBase64: typeof q.designImageBase64 === 'string' ? q.designImageBase64 : null,
      })),
  };
  const result: InterviewResult = {
    id: v.id,
    templateId: typeof v.templateId === 'string' ? v.templateId : '',
    templateTitle: typeof v.templateTitle === 'string' ? v.templateTitle : '',
    createdAt: typeof v.createdAt === 'number' && Number.isFinite(v.createdAt) ? v.createdAt : 0,
    assessment,
    turns: list<PracticeTurn>(v.turns).filter((t) => isRecord(t) && typeof t.question === 'string'),
  };
  if (Array.isArray(v.bankQuestionIds)) result.bankQuestionIds = v.bankQuestionIds.filter((x): x is string => typeof x === 'string');
  if (Array.isArray(v.questionCategories)) {
    result.questionCategories = v.questionCategories.map((c) => ((QUESTION_CATEGORIES as readonly unknown[]).includes(c) ? (c as QuestionCategory) : 'behavioral'));
  }
  return result;
}

function readStored(): InterviewResult[] {
  return list<unknown>(readJson(STORAGE_KEYS.INTERVIEW_RESULTS))
    .map(readResult)
    .filter((r): r is InterviewResult => r !== null);
}

export function listInterviewResults(): InterviewResult[] {
  return readStored().sort((a, b) => b.createdAt - a.createdAt);
}

export function getInterviewResult(id: string): InterviewResult | null {
  return readStored().find((r) => r.id === id) ?? null;
}

// Writes the list when local storage takes it; the synced mirror follows. False when it does
// not fit (the stored list is then unchanged).
function writeList(json: string): boolean {
  try {
    checkedSetItem(STORAGE_KEYS.INTERVIEW_RESULTS, json);
  } catch {
    return false;
  }
  void setSyncedItem(STORAGE_KEYS.INTERVIEW_RESULTS, json);
  return true;
}

// The newest results that fit, as many as possible (the first always, when it fits alone).
// Gives how many were kept, 0 when not even the first fits.
export function writeResultsFitting(results: readonly InterviewResult[]): number {
  const parts = results.map((r) => JSON.stringify(r));
  const json = (k: number) => `[${parts.slice(0, k).join(',')}]`;
  if (writeList(json(parts.length))) return parts.length;
  // A longer list never fits where a shorter one failed: search for the longest that does.
  let lo = 0;
  let hi = parts.length - 1;
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2);
    if (writeList(json(mid))) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// The copy that is stored: no design scenes, no design images.
export function storedCopy(turns: readonly PracticeTurn[], assessment: InterviewAssessment): { turns: PracticeTurn[]; assessment: InterviewAssessment } {
  return {
    turns: turns.map((t) => (t.design ? { ...t, design: { ...t.design, sceneJson: '', imageBase64: null } } : { ...t })),
    assessment: { ...assessment, questions: assessment.questions.map((q) => ({ ...q, designImageBase64: null })) },
  };
}

export interface SaveResultInput {
  templateId: string;
  templateTitle: string;
  assessment: InterviewAssessment;
  turns: readonly PracticeTurn[];
  bankQuestionIds?: readonly string[];
  questionCategories?: readonly QuestionCategory[];
}

export function saveInterviewResult(input: SaveResultInput): InterviewResult {
  const stored = storedCopy(input.turns, input.assessment);
  const record: InterviewResult = {
    id: newResultId(),
    templateId: input.templateId,
    templateTitle: input.templateTitle,
    createdAt: Date.now(),
    assessment: stored.assessment,
    turns: stored.turns,
  };
  if (input.bankQuestionIds && input.bankQuestionIds.length > 0) record.bankQuestionIds = input.bankQuestionIds.slice(0, input.turns.length);
  if (input.questionCategories && input.questionCategories.length > 0) record.questionCategories = input.questionCategories.slice(0, input.turns.length);
  const next = [record, ...listInterviewResults()].slice(0, MAX_RESULTS);
  if (writeResultsFitting(next) === 0) toast(RESULT_NOT_SAVED, { description: RESULT_TOO_LARGE, variant: 'error' });
  return record;
}

export function deleteInterviewResults(ids: readonly string[]): void {
  if (ids.length === 0) return;
  const drop = new Set(ids);
  const all = readStored();
  const kept = all.filter((r) => !drop.has(r.id));
  if (kept.length !== all.length) writeList(JSON.stringify(kept));
}

export function deleteInterviewResult(id: string): void {
  deleteInterviewResults([id]);
}
