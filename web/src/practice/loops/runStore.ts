// The user's loop runs: a synced list, newest first, at most 25. Rounds run on the wall clock,
// so every listing first expires the rounds whose time is up, even when the program was closed.
import { STORAGE_KEYS, checkedSetItem, readJson, setSyncedItem } from '../../data';
import { toast } from '../../ui';
import { isRecord } from '../base/ai';
import type { InterviewTemplate } from '../templates/templates';
import { mergeAsked } from './questionCycle';
import type { LoopBlueprint, LoopCancelReason, LoopRun, LoopStage, LoopStageRun, LoopStageStatus, LoopVerdict } from './types';
import { listingMayWrite } from './writeBack';

export const MAX_RUNS = 25;

export const LOOPS_NOT_SAVED = 'Couldn’t save your loop';
export const LOOPS_TOO_LARGE = 'This device’s storage is full. Delete old loops or results to make room, then try again.';

const STATUSES: readonly LoopStageStatus[] = ['pending', 'in_progress', 'completed', 'cancelled'];

function randomBase36(n: number): string {
  let out = '';
  while (out.length < n) out += Math.random().toString(36).slice(2);
  return out.slice(0, n);
}

export function newLoopRunId(now = Date.now()): string {
  return `loop_${now.toString(36)}_${randomBase36(6)}`;
}

const num = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const str = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);

function readStageRun(v: unknown): LoopStageRun | null {
  if (!isRecord(v) || typeof v.stageId !== 'string') return null;
  const status = STATUSES.includes(v.status as LoopStageStatus) ? (v.status as LoopStageStatus) : 'pending';
  const out: LoopStageRun = { stageId: v.stageId, status };
  const optional: Array<[keyof LoopStageRun, unknown]> = [
    ['startedAt', num(v.startedAt)],
    ['endsAt', num(v.endsAt)],
    ['completedAt', num(v.completedAt)],
    ['score', num(v.score)],
    ['summary', str(v.summary)],
    ['resultId', str(v.resultId)],
    ['answered', num(v.answered)],
    ['cancelledAt', num(v.cancelledAt)],
    ['cancelReason', v.cancelReason === 'user' || v.cancelReason === 'time' ? v.cancelReason : undefined],
    ['ranOutOfTime', typeof v.ranOutOfTime === 'boolean' ? v.ranOutOfTime : undefined],
  ];
  for (const [key, value] of optional) if (value !== undefined) (out as unknown as Record<string, unknown>)[key] = value;
  if (isRecord(v.template) && typeof v.template.id === 'string' && Array.isArray(v.template.customQuestions)) {
    out.template = v.template as unknown as InterviewTemplate;
  }
  return out;
}

function readRun(v: unknown): LoopRun | null {
  if (!isRecord(v) || typeof v.id !== 'string' || v.id === '' || typeof v.blueprintId !== 'string') return null;
  const run: LoopRun = {
    id: v.id,
    blueprintId: v.blueprintId,
    title: str(v.title) ?? '',
    level: str(v.level) ?? '',
    roleLevel: str(v.roleLevel) ?? '',
    createdAt: num(v.createdAt) ?? 0,
    updatedAt: num(v.updatedAt) ?? 0,
    stages: (Array.isArray(v.stages) ? v.stages : []).map(readStageRun).filter((s): s is LoopStageRun => s !== null),
    askedQuestions: Array.isArray(v.askedQuestions) ? v.askedQuestions.filter((q): q is string => typeof q === 'string') : [],
  };
  if (isRecord(v.verdict) && typeof v.verdict.decision === 'string') run.verdict = v.verdict as unknown as LoopVerdict;
  return run;
}

function readRuns(): LoopRun[] {
  const raw = readJson(STORAGE_KEYS.INTERVIEW_LOOPS);
  return (Array.isArray(raw) ? raw : []).map(readRun).filter((r): r is LoopRun => r !== null);
}

function byNewest(runs: readonly LoopRun[]): LoopRun[] {
  return [...runs].sort((a, b) => b.updatedAt - a.updatedAt);
}

// Writes the list when local storage takes it, then its synced mirror. A list that does not fit
// is not kept, and the user is told.
function writeRuns(runs: readonly LoopRun[]): boolean {
  const json = JSON.stringify(runs);
  try {
    checkedSetItem(STORAGE_KEYS.INTERVIEW_LOOPS, json);
  } catch (reason) {
    console.warn('Saving the loops failed:', reason);
    toast(LOOPS_NOT_SAVED, { description: LOOPS_TOO_LARGE, variant: 'error' });
    return false;
  }
  void setSyncedItem(STORAGE_KEYS.INTERVIEW_LOOPS, json);
  return true;
}

// A finished round's template without its model answers: they are only needed while the round
// is sat, and a retake curates a new template.
function withoutModelAnswers(template: InterviewTemplate | undefined): InterviewTemplate | undefined {
  if (!template?.customModelAnswers) return template;
  const { customModelAnswers: _answers, ...rest } = template;
  return rest;
}

function expired(stage: LoopStageRun, now: number): boolean {
  return stage.status === 'in_progress' && stage.endsAt !== undefined && stage.endsAt <= now;
}

function timeCancelled(stage: LoopStageRun): LoopStageRun {
  return {
    ...stage,
    status: 'cancelled',
    cancelledAt: stage.endsAt,
    cancelReason: 'time',
    ranOutOfTime: true,
    template: withoutModelAnswers(stage.template),
  };
}

// The run with every round whose time is up cancelled at its end time; the same object when
// nothing changed.
export function reconcile(run: LoopRun, now: number): LoopRun {
  if (!run.stages.some((s) => expired(s, now))) return run;
  return { ...run, updatedAt: now, stages: run.stages.map((s) => (expired(s, now) ? timeCancelled(s) : s)) };
}

export function listLoopRuns(now = Date.now()): LoopRun[] {
  const stored = readRuns();
  const runs = stored.map((r) => reconcile(r, now));
  const sorted = byNewest(runs);
  // Before this window has pulled, the stored list may be older than another device's: writing
  // it back would replace their runs. The expiry shows all the same and is written later.
  if (runs.some((r, i) => r !== stored[i]) && listingMayWrite()) writeRuns(sorted.slice(0, MAX_RUNS));
  return sorted;
}

export function getLoopRun(id: string, now = Date.now()): LoopRun | null {
  const run = readRuns().find((r) => r.id === id);
  return run ? reconcile(run, now) : null;
}

// Inserts or replaces the run (a new one first), newest first, the first 25 kept. Null when the
// list could not be written.
function store(run: LoopRun): LoopRun | null {
  const others = readRuns().filter((r) => r.id !== run.id);
  const next = byNewest([run, ...others]).slice(0, MAX_RUNS);
  return writeRuns(next) ? run : null;
}

// Changes one run, as it stands on the clock now.
function update(runId: string, now: number, change: (run: LoopRun) => LoopRun | null): LoopRun | null {
  const stored = readRuns().find((r) => r.id === runId);
  if (!stored) return null;
  const run = reconcile(stored, now);
  const changed = change(run);
  // Nothing to change; a round this change found expired is still written as such.
  if (!changed) return run === stored ? run : (store(run) ?? run);
  return store({ ...changed, updatedAt: now });
}

function updateStage(run: LoopRun, stageId: string, change: (stage: LoopStageRun) => LoopStageRun | null): LoopRun | null {
  const index = run.stages.findIndex((s) => s.stageId === stageId);
  if (index < 0) return null;
  const next = change(run.stages[index]!);
  if (!next) return null;
  return { ...run, stages: run.stages.map((s, i) => (i === index ? next : s)) };
}

export function createLoopRun({ blueprint, stageIds }: { blueprint: LoopBlueprint; stageIds: readonly string[] }, now = Date.now()): LoopRun | null {
  const chosen = new Set(stageIds);
  const run: LoopRun = {
    id: newLoopRunId(now),
    blueprintId: blueprint.id,
    title: blueprint.title,
    level: blueprint.level,
    roleLevel: blueprint.roleLevel,
    createdAt: now,
    updatedAt: now,
    stages: blueprint.stages.filter((s) => chosen.has(s.id)).map((s) => ({ stageId: s.id, status: 'pending' })),
    askedQuestions: [],
  };
  return store(run);
}

export function startLoopStage(runId: string, stage: Pick<LoopStage, 'id' | 'minutes'>, template: InterviewTemplate, now = Date.now()): LoopRun | null {
  return update(runId, now, (run) => {
    const next = updateStage(run, stage.id, () => ({
      stageId: stage.id,
      status: 'in_progress',
      startedAt: now,
      endsAt: now + stage.minutes * 60_000,
      template,
    }));
    return next && { ...next, askedQuestions: mergeAsked(next.askedQuestions, template.customQuestions) };
  });
}

export interface LoopStageCompletion {
  score: number;
  summary: string;
  resultId?: string;
  answered: number;
  ranOutOfTime: boolean;
  askedQuestions: readonly string[];
  // The sitting this completion belongs to: its round's `startedAt`.
  startedAt?: number;
}

// The sitting's assessment may arrive after its round's end, when a listing has already
// cancelled it for time: the assessment of that same sitting still counts (and the round still
// ran out of time). A completion for an earlier sitting, or for a round the user cancelled or
// that was reset, changes nothing.
export function completeLoopStage(runId: string, stageId: string, done: LoopStageCompletion, now = Date.now()): LoopRun | null {
  return update(runId, now, (run) => {
    const next = updateStage(run, stageId, (stage) => {
      const sameSitting = done.startedAt === undefined || done.startedAt === stage.startedAt;
      const outOfTime = stage.status === 'cancelled' && stage.cancelReason === 'time' && done.startedAt !== undefined && sameSitting;
      if (!sameSitting || (stage.status !== 'in_progress' && !outOfTime)) return null;
      const completed: LoopStageRun = {
        stageId,
        status: 'completed',
        completedAt: now,
        score: done.score,
        summary: done.summary,
        answered: done.answered,
        ranOutOfTime: done.ranOutOfTime || outOfTime,
      };
      if (stage.startedAt !== undefined) completed.startedAt = stage.startedAt;
      if (stage.endsAt !== undefined) completed.endsAt = stage.endsAt;
      const template = withoutModelAnswers(stage.template);
      if (template) completed.template = template;
      if (done.resultId !== undefined) completed.resultId = done.resultId;
      return completed;
    });
    return next && { ...next, askedQuestions: mergeAsked(next.askedQuestions, done.askedQuestions) };
  });
}

// Cancels a running round; `startedAt`, when given, names the sitting that asks (a session that
// timed out), so that a newer sitting of the round is left alone.
export function cancelLoopStage(runId: string, stageId: string, reason: LoopCancelReason = 'user', now = Date.now(), startedAt?: number): LoopRun | null {
  return update(runId, now, (run) =>
    updateStage(run, stageId, (stage) => {
      if (stage.status !== 'in_progress' || (startedAt !== undefined && stage.startedAt !== startedAt)) return null;
      return {
        ...stage,
        status: 'cancelled',
        cancelledAt: now,
        cancelReason: reason,
        ranOutOfTime: reason === 'time' ? true : stage.ranOutOfTime,
        template: withoutModelAnswers(stage.template),
      };
    }),
  );
}

export function resetLoopStage(runId: string, stageId: string, now = Date.now()): LoopRun | null {
  return update(runId, now, (run) => {
    const next = updateStage(run, stageId, () => ({ stageId, status: 'pending' }));
    if (!next) return null;
    const { verdict: _verdict, ...rest } = next;
    return rest;
  });
}

export function saveLoopVerdict(runId: string, verdict: LoopVerdict, now = Date.now()): LoopRun | null {
  return update(runId, now, (run) => ({ ...run, verdict }));
}

export function deleteLoopRun(id: string): void {
  const runs = readRuns();
  const kept = runs.filter((r) => r.id !== id);
  if (kept.length !== runs.length) writeRuns(kept);
}

export function loopStageRun(run: LoopRun, stageId: string): LoopStageRun | null {
  return run.stages.find((s) => s.stageId === stageId) ?? null;
}

export function isLoopFinished(run: LoopRun): boolean {
  return run.stages.every((s) => s.status === 'completed' || s.status === 'cancelled');
}

export function loopProgress(run: LoopRun): { done: number; total: number; completed: number; cancelled: number } {
  const completed = run.stages.filter((s) => s.status === 'completed').length;
  const cancelled = run.stages.filter((s) => s.status === 'cancelled').length;
  return { done: completed + cancelled, total: run.stages.length, completed, cancelled };
}

export function loopAverageScore(run: LoopRun): number | null {
  const scores = run.stages.filter((s) => s.status === 'completed' && typeof s.score === 'number').map((s) => s.score!);
  return scores.length === 0 ? null : scores.reduce((a, b) => a + b, 0) / scores.length;
}
