// The model's review turned into a scorecard the views can trust: every field present and of
// its type, scores whole numbers from 1 to 5, lists cut to their limits. Nothing here fails;
// what cannot be read takes its default.
import type { ActionItem, Dimension, Evidence, InterviewScorecard, KeyPoint, MeetingScorecard, QuestionReview, Severity, YesPartlyNo } from './types';

export const LIMITS = {
  evidence: 6,
  moments: 6,
  keyPoints: 10,
  actionItems: 12,
  dimensions: 8,
  questions: 25,
  textList: 8,
} as const;

type Obj = Record<string, unknown>;

function isObject(v: unknown): v is Obj {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function text(v: unknown): string {
  return typeof v === 'string' ? v.trim() : '';
}

function clampScore(n: number): number {
  return Math.min(5, Math.max(1, Math.round(n)));
}

export function normalizeScore(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? clampScore(n) : 3;
}

export function normalizeSeverity(v: unknown): Severity {
  const s = text(v).toLowerCase();
  return s === 'red' || s === 'yellow' || s === 'green' ? s : 'yellow';
}

export function normalizeYesPartlyNo(v: unknown): YesPartlyNo {
  const s = text(v).toLowerCase();
  return s === 'yes' || s === 'partly' || s === 'no' ? s : 'partly';
}

function list(v: unknown): unknown[] {
  return Array.isArray(v) ? v : [];
}

export function normalizeEvidenceList(v: unknown, limit: number = LIMITS.evidence): Evidence[] {
  const out: Evidence[] = [];
  for (const item of list(v)) {
    if (out.length >= limit) break;
    if (!isObject(item)) continue;
    const quote = text(item.quote);
    if (quote === '') continue;
    const e: Evidence = { quote, severity: normalizeSeverity(item.severity), note: text(item.note) };
    const speaker = text(item.speaker);
    if (speaker !== '') e.speaker = speaker;
    out.push(e);
  }
  return out;
}

export function normalizeTextList(v: unknown, limit: number = LIMITS.textList): string[] {
  const out: string[] = [];
  for (const item of list(v)) {
    if (out.length >= limit) break;
    const t = text(item);
    if (t !== '') out.push(t);
  }
  return out;
}

export function normalizeKeyPoints(v: unknown, limit: number = LIMITS.keyPoints): KeyPoint[] {
  const out: KeyPoint[] = [];
  for (const item of list(v)) {
    if (out.length >= limit) break;
    if (typeof item === 'string') {
      if (item.trim() !== '') out.push({ text: item.trim(), evidence: [] });
    } else if (isObject(item) && text(item.text) !== '') {
      out.push({ text: text(item.text), evidence: normalizeEvidenceList(item.evidence) });
    }
  }
  return out;
}

export function normalizeActionItems(v: unknown, limit: number = LIMITS.actionItems): ActionItem[] {
  const out: ActionItem[] = [];
  for (const item of list(v)) {
    if (out.length >= limit) break;
    if (typeof item === 'string') {
      if (item.trim() !== '') out.push({ text: item.trim(), evidence: [] });
    } else if (isObject(item) && text(item.text) !== '') {
      const a: ActionItem = { text: text(item.text), evidence: normalizeEvidenceList(item.evidence) };
      const owner = text(item.owner);
      if (owner !== '') a.owner = owner;
      out.push(a);
    }
  }
  return out;
}

function normalizeDimensions(v: unknown): Dimension[] {
  return list(v)
    .filter(isObject)
    .slice(0, LIMITS.dimensions)
    .map((d) => ({ label: text(d.label), score: normalizeScore(d.score), comment: text(d.comment) }));
}

function normalizeQuestions(v: unknown): QuestionReview[] {
  return list(v)
    .filter(isObject)
    .slice(0, LIMITS.questions)
    .map((q) => ({
      question: text(q.question),
      answerSummary: text(q.answerSummary),
      answeredWhatWasAsked: normalizeYesPartlyNo(q.answeredWhatWasAsked),
      madeSense: normalizeYesPartlyNo(q.madeSense),
      score: normalizeScore(q.score),
      strengths: normalizeTextList(q.strengths),
      improvements: normalizeTextList(q.improvements),
      strongerAnswer: text(q.strongerAnswer),
      evidence: normalizeEvidenceList(q.evidence),
    }));
}

export function normalizeInterview(raw: Obj): InterviewScorecard {
  const questions = normalizeQuestions(raw.questions);
  const overallScore = questions.length > 0 ? clampScore(questions.reduce((n, q) => n + q.score, 0) / questions.length) : normalizeScore(raw.overallScore);
  return {
    kind: 'interview',
    headline: text(raw.headline) || 'Interview review',
    verdict: text(raw.verdict),
    summary: text(raw.summary),
    overallScore,
    dimensions: normalizeDimensions(raw.dimensions),
    keyPoints: normalizeKeyPoints(raw.keyPoints),
    questions,
    strengths: normalizeTextList(raw.strengths),
    improvements: normalizeTextList(raw.improvements),
    recommendations: normalizeTextList(raw.recommendations),
    moments: normalizeEvidenceList(raw.moments, LIMITS.moments),
  };
}

export function normalizeMeeting(raw: Obj): MeetingScorecard {
  return {
    kind: 'meeting',
    headline: text(raw.headline) || 'Conversation summary',
    summary: text(raw.summary),
    keyPoints: normalizeKeyPoints(raw.keyPoints),
    decisions: normalizeKeyPoints(raw.decisions),
    actionItems: normalizeActionItems(raw.actionItems),
    openQuestions: normalizeKeyPoints(raw.openQuestions),
    topics: normalizeTextList(raw.topics),
    moments: normalizeEvidenceList(raw.moments, LIMITS.moments),
  };
}
