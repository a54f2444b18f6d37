// The hiring committee's call at the end of a loop: the model reads every round's write-up and
// decides; without the model (or with an unusable reply) the call is made from the scores.
import { retrieveContext } from '../../documents';
import { isRecord, stringList, textOf } from '../base/ai';
import { gradeWithAI, replyRecord, type GradingDeps } from '../coaching/grade';
import { getLoopBlueprint } from './blueprints';
import { LOOP_DECISIONS, LOOP_DECISION_LABELS, type LoopBlueprint, type LoopDecision, type LoopRun, type LoopVerdict, type LoopVerdictStage } from './types';

export const MAX_VERDICT_POINTS = 6;
export const MAX_NEXT_STEPS = 5;

export const OFFLINE_NEXT_STEPS = [
  'Re-read the report for your weakest round and rewrite one answer from scratch.',
  'Retake that round only; the board lets you retake a single stage.',
];

// What each round gave the committee, in the run's order.
export function stageNotes(run: LoopRun, blueprint: LoopBlueprint | null): LoopVerdictStage[] {
  return run.stages.map((s) => {
    const title = blueprint?.stages.find((b) => b.id === s.stageId)?.title ?? s.stageId;
    if (s.status === 'cancelled') {
      const note = s.cancelReason === 'time' ? 'Ran out of time, no signal from this round.' : 'Cancelled by the candidate, no signal from this round.';
      return { stageId: s.stageId, title, score: null, note };
    }
    if (s.status !== 'completed') return { stageId: s.stageId, title, score: null, note: 'Not attempted.' };
    return { stageId: s.stageId, title, score: typeof s.score === 'number' ? s.score : null, note: s.summary?.trim() || 'Completed.' };
  });
}

export function buildVerdictSystemPrompt(run: LoopRun): string {
  return [
    `You are the hiring committee for a ${run.title} role (${run.level}). You have read every interviewer's write-up from this candidate's loop and must make one call.`,
    'Committees weigh the rounds that matter most for the role, not the average: a great coding round does not offset a failed values or people-management round. A round without signal is not a pass. Be willing to say no hire. When you hire, say at what level, and say plainly when that is below the level interviewed for.',
    'Return only JSON, with no fences and no prose outside it, in this shape:',
    '{"decision": "strong_hire" | "hire" | "lean_hire" | "no_hire", "level": "the level you would hire at", "headline": "one direct line", "summary": "two to four sentences naming the rounds that decided it", "stages": [{"stageId": "the round id", "note": "one sentence on that round"}], "strengths": ["…"], "gaps": ["…"], "nextSteps": ["…"]}',
  ].join('\n\n');
}

export function buildVerdictUserMessage(run: LoopRun, blueprint: LoopBlueprint | null, notes: readonly LoopVerdictStage[]): string {
  const graded = notes.filter((n) => n.score !== null).length;
  return [
    `Role: ${run.title} (${run.level})`,
    `Loop: ${blueprint?.summary ?? ''}`,
    `Rounds completed: ${graded} of ${notes.length}`,
    '',
    'INTERVIEWER WRITE-UPS:',
    ...notes.map((n, i) => `Round ${i + 1} · ${n.title} [id: ${n.stageId}] (${n.score === null ? 'no signal' : `${n.score}/5`}): ${n.note}`),
    '',
    'Make the call now.',
  ].join('\n');
}

export function normalizeDecision(v: unknown): LoopDecision | null {
  if (typeof v !== 'string') return null;
  const d = v
    .trim()
    .toLowerCase()
    .replace(/[\s-]+/g, '_');
  return (LOOP_DECISIONS as readonly string[]).includes(d) ? (d as LoopDecision) : null;
}

// A = the average graded score, C = the cancelled rounds, M = the lowest graded score.
export function scoreBasedDecision(scores: readonly number[], cancelled: number): LoopDecision {
  if (scores.length === 0 || cancelled > 1) return 'no_hire';
  const average = scores.reduce((a, b) => a + b, 0) / scores.length;
  const lowest = Math.min(...scores);
  if (lowest <= 2) return average >= 4 ? 'lean_hire' : 'no_hire';
  if (average >= 4.5 && cancelled === 0) return 'strong_hire';
  if (average >= 3.8) return 'hire';
  if (average >= 3.2) return 'lean_hire';
  return 'no_hire';
}

export function fallbackVerdict(run: LoopRun, blueprint: LoopBlueprint | null, now = Date.now()): LoopVerdict {
  const notes = stageNotes(run, blueprint);
  const graded = notes.filter((n) => n.score !== null);
  const cancelled = run.stages.filter((s) => s.status === 'cancelled').length;
  const decision = scoreBasedDecision(
    graded.map((n) => n.score!),
    cancelled,
  );
  const average = graded.length === 0 ? null : graded.reduce((a, n) => a + n.score!, 0) / graded.length;
  const basis = average === null ? 'no graded rounds' : `${average.toFixed(1)}/5 average across ${graded.length} rounds`;
  const gaps = [
    ...notes.filter((n) => n.score !== null && n.score <= 2).map((n) => `${n.title} fell below the bar.`),
    ...notes.filter((n) => n.score === null).map((n) => `${n.title} produced no signal.`),
  ];
  const verdict: LoopVerdict = {
    decision,
    headline: decision === 'no_hire' ? 'No hire on this loop' : `${LOOP_DECISION_LABELS[decision]} · ${blueprint?.title || run.title}`,
    summary: `Committee call based on ${basis}. This debrief was generated offline from your round scores, so it's blunter than usual; open the individual round reports for the detail.`,
    stages: notes,
    strengths: notes
      .filter((n) => n.score !== null && n.score >= 4)
      .map((n) => `${n.title} was a clear strength.`)
      .slice(0, 4),
    gaps: gaps.slice(0, 4),
    nextSteps: [...OFFLINE_NEXT_STEPS],
    createdAt: now,
    offline: true,
  };
  const level = blueprint?.level || run.level;
  if (level) verdict.level = level;
  return verdict;
}

function cappedList(v: unknown, max: number): string[] {
  return stringList(v).slice(0, max);
}

// The committee's reply as a verdict, or null when it has no usable decision or summary.
export function verdictFromReply(reply: string, run: LoopRun, blueprint: LoopBlueprint | null, now = Date.now()): LoopVerdict | null {
  const parsed = replyRecord(reply);
  if (!parsed) return null;
  const decision = normalizeDecision(parsed.decision);
  const summary = textOf(parsed.summary);
  if (!decision || !summary) return null;
  const replyNotes = new Map<string, string>();
  if (Array.isArray(parsed.stages)) {
    for (const s of parsed.stages) {
      if (isRecord(s) && typeof s.stageId === 'string' && textOf(s.note)) replyNotes.set(s.stageId, textOf(s.note));
    }
  }
  const verdict: LoopVerdict = {
    decision,
    headline: textOf(parsed.headline) || `${LOOP_DECISION_LABELS[decision]} · ${run.title}`,
    summary,
    stages: stageNotes(run, blueprint).map((n) => ({ ...n, note: replyNotes.get(n.stageId) ?? n.note })),
    strengths: cappedList(parsed.strengths, MAX_VERDICT_POINTS),
    gaps: cappedList(parsed.gaps, MAX_VERDICT_POINTS),
    nextSteps: cappedList(parsed.nextSteps, MAX_NEXT_STEPS),
    createdAt: now,
  };
  const level = textOf(parsed.level) || blueprint?.level || '';
  if (level) verdict.level = level;
  return verdict;
}

// The committee's call on a whole run; without a usable reply it is decided offline. The call
// reads the user's profile and documents too (retrieval on).
export async function generateLoopVerdict({ run, signal }: { run: LoopRun; signal?: AbortSignal }, deps?: GradingDeps): Promise<LoopVerdict> {
  const blueprint = getLoopBlueprint(run.blueprintId);
  try {
    const notes = stageNotes(run, blueprint);
    const reply = await gradeWithAI(
      { systemPrompt: buildVerdictSystemPrompt(run), message: buildVerdictUserMessage(run, blueprint, notes), signal, retrieve: retrieveContext, structured: false },
      deps,
    );
    const verdict = verdictFromReply(reply, run, blueprint);
    if (verdict) return verdict;
  } catch (reason) {
    console.warn('The committee call failed; deciding offline:', reason);
  }
  return fallbackVerdict(run, blueprint);
}
