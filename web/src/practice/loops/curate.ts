// The questions of one round: its seed questions and matching questions of the hosted bank, drawn
// in a cycle so that a retake asks new ones, made into the practice template the session runs.
import { queryQuestions, type BankQuestion, type QuestionFilter } from '../bank/bankQueries';
import { formatBankQuestion } from '../bank/formatQuestion';
import type { Seniority } from '../bank/labels';
import { blankInterviewTemplate, normalizeQuestionCategory, type InterviewTemplate, type QuestionCategory } from '../templates/templates';
import { defaultCodingLanguage } from '../workbench/language';
import { drawFromGroup, loopGroupKey, normalizeLoopQuestion } from './questionCycle';
import type { LoopBlueprint, LoopRun, LoopStage } from './types';

export const BANK_POOL_SIZE = 40;

// The seniority a role implies, for the bank's filter; the first match wins.
export function seniorityForRole(role: string): Seniority | null {
  const r = role.toLowerCase();
  if (r.includes('intern')) return 'intern';
  if (r.includes('new grad') || r.includes('graduate') || r.includes('entry')) return 'new_grad';
  if (r.includes('junior') || r.includes('associate')) return 'junior';
  if (r.includes('manager') || r.includes('director') || r.includes('head of') || /\bvp\b/.test(r) || r.includes('chief') || r.includes('cto') || r.includes('cfo')) {
    return 'manager';
  }
  if (r.includes('staff') || r.includes('principal') || r.includes('lead')) return 'staff';
  if (r.includes('senior') || /\bsr\b/.test(r)) return 'senior';
  return null;
}

// What the interviewer of the round is told about the loop around it.
export function buildStageNotes(blueprint: LoopBlueprint, stage: LoopStage, run: LoopRun): string {
  const index = run.stages.findIndex((s) => s.stageId === stage.id);
  return [
    `You are conducting the "${stage.title}" round of a real interview loop for a ${blueprint.title} role (${blueprint.level}).`,
    `This is round ${index + 1} of ${run.stages.length} in the loop.`,
    `Time in the room: ${stage.minutes} minutes. What you are scoring: ${stage.signal}.`,
    stage.interviewerNotes,
    "Stay in character for this round only; do not cover the other rounds' material. Keep your questions and follow-ups tight enough to finish inside the slot.",
  ].join(' ');
}

interface PoolEntry {
  text: string;
  category: QuestionCategory;
  modelAnswer: string;
  bankId: string | null;
}

export type BankQuery = (filter: QuestionFilter, options: { limit: number }) => Promise<{ rows: BankQuestion[] }>;

export interface CuratedStage {
  template: InterviewTemplate;
  questions: string[];
  fromBank: number;
  fromSeeds: number;
  group: string;
  wrapped: boolean;
}

export async function curateLoopStage({
  blueprint,
  stage,
  run,
  query = queryQuestions,
}: {
  blueprint: LoopBlueprint;
  stage: LoopStage;
  run: LoopRun;
  query?: BankQuery;
}): Promise<CuratedStage> {
  const role = run.roleLevel || blueprint.roleLevel;
  const seedCategory = normalizeQuestionCategory(stage.bankCategories[0] ?? 'behavioral');
  const pool: PoolEntry[] = stage.seedQuestions.map((text) => ({ text, category: seedCategory, modelAnswer: '', bankId: null }));

  const filter: QuestionFilter = { categories: [...stage.bankCategories], difficulty: stage.difficulty };
  const seniority = seniorityForRole(role);
  if (seniority) filter.seniority = seniority;
  let rows: BankQuestion[] = [];
  try {
    rows = (await query(filter, { limit: BANK_POOL_SIZE })).rows;
  } catch (reason) {
    console.warn('Loop round bank questions failed:', reason);
  }
  for (const row of rows) {
    const text = formatBankQuestion(row.question);
    if (!text) continue;
    if (stage.codingLanguage && defaultCodingLanguage(text) !== stage.codingLanguage) continue;
    pool.push({ text, category: normalizeQuestionCategory(row.category), modelAnswer: row.model_answer?.trim() ?? '', bankId: row.id || null });
  }

  const group = loopGroupKey(role, stage.kind, stage.difficulty);
  const blocked = new Set(run.askedQuestions.map(normalizeLoopQuestion));
  const draw = drawFromGroup(
    group,
    pool.map((e) => e.text),
    stage.questionCount,
    blocked,
  );
  const drawn = draw.questions.map((text) => {
    const key = normalizeLoopQuestion(text);
    return pool.find((e) => normalizeLoopQuestion(e.text) === key) ?? { text, category: seedCategory, modelAnswer: '', bankId: null };
  });

  const template: InterviewTemplate = {
    ...blankInterviewTemplate(),
    id: `loop_${run.id}_${stage.id}`,
    title: `${blueprint.title} · ${stage.title}`,
    category: blueprint.category,
    roleLevel: role,
    focusAreas: [...stage.focusAreas],
    difficulty: stage.difficulty,
    notes: buildStageNotes(blueprint, stage, run),
    customQuestions: drawn.map((e) => e.text),
    answerMode: stage.answerMode,
  };
  if (drawn.some((e) => e.modelAnswer)) template.customModelAnswers = drawn.map((e) => e.modelAnswer);
  if (drawn.length > 0) template.customQuestionCategories = drawn.map((e) => e.category);
  if (drawn.length > 0 && drawn.every((e) => e.bankId)) template.bankQuestionIds = drawn.map((e) => e.bankId!);
  if (stage.codingLanguage) template.codingLanguage = stage.codingLanguage;

  const fromBank = drawn.filter((e) => e.bankId).length;
  return { template, questions: drawn.map((e) => e.text), fromBank, fromSeeds: drawn.length - fromBank, group, wrapped: draw.wrapped };
}
