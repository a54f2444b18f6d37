// The graded assessment as parsed from the model, made whole and consistent with the checks the
// workbenches already gave, and its markdown for the conversation history.
import { clampScore, isRecord, stringList, textOf } from '../base/ai';
import { turnVerdict, type AssessedQuestion, type InterviewAssessment, type PracticeTurn, type PracticeVerdict } from '../results/types';

export const UNPARSED_SUMMARY = 'Assessment could not be fully parsed. Review the transcript and try again.';

function fromVerdict(turn: PracticeTurn, verdict: PracticeVerdict | undefined): AssessedQuestion {
  return {
    question: turn.question,
    answer: turn.answer,
    score: verdict ? clampScore(verdict.score) : 3,
    strengths: stringList(verdict?.strengths),
    improvements: stringList(verdict?.improvements),
    modelAnswerHint: textOf(verdict?.feedback),
    modelAnswer: textOf(verdict?.modelAnswer),
    designImageBase64: turn.design?.imageBase64 ?? null,
  };
}

function fromEntry(entry: Record<string, unknown>, turn: PracticeTurn | undefined): AssessedQuestion {
  const verdict = turnVerdict(turn);
  const verdictStrengths = stringList(verdict?.strengths);
  const verdictImprovements = stringList(verdict?.improvements);
  const hint = textOf(entry.modelAnswerHint) || textOf(verdict?.feedback);
  return {
    question: textOf(entry.question) || (turn?.question ?? ''),
    answer: turn?.answer ?? textOf(entry.answer),
    score: verdict ? clampScore(verdict.score) : clampScore(entry.score),
    strengths: verdictStrengths.length > 0 ? verdictStrengths : stringList(entry.strengths),
    improvements: verdictImprovements.length > 0 ? verdictImprovements : stringList(entry.improvements),
    modelAnswerHint: hint,
    modelAnswer: textOf(verdict?.modelAnswer) || textOf(entry.modelAnswer) || textOf(entry.idealAnswer) || textOf(entry.sampleAnswer) || hint,
    designImageBase64: turn?.design?.imageBase64 ?? null,
  };
}

// One entry per question of the reply, paired by position with the turns; turns the reply has no
// entry for get one from the turn and its verdict, so that no answer drops out of the report.
export function normalizeAssessment(parsed: unknown, turns: readonly PracticeTurn[]): InterviewAssessment {
  const r = isRecord(parsed) ? parsed : {};
  let questions: AssessedQuestion[];
  if (Array.isArray(r.questions)) {
    const entries = r.questions.map((e) => (isRecord(e) ? e : {}));
    questions = entries.map((entry, i) => fromEntry(entry, turns[i]));
    for (let i = entries.length; i < turns.length; i++) questions.push(fromVerdict(turns[i]!, turnVerdict(turns[i])));
  } else {
    questions = turns.map((t) => fromVerdict(t, turnVerdict(t)));
  }
  const checked = turns.some((t) => turnVerdict(t) !== undefined);
  const overallScore = checked && questions.length > 0 ? clampScore(questions.reduce((sum, q) => sum + q.score, 0) / questions.length) : clampScore(r.overallScore);
  return {
    overallScore,
    overallSummary: textOf(r.overallSummary),
    strengths: stringList(r.strengths),
    improvements: stringList(r.improvements),
    recommendations: stringList(r.recommendations),
    questions,
  };
}

// What the assessment is when the reply holds no JSON object.
export function fallbackAssessment(raw: string, turns: readonly PracticeTurn[]): InterviewAssessment {
  return {
    overallScore: 3,
    overallSummary: raw.trim() || UNPARSED_SUMMARY,
    strengths: [],
    improvements: [],
    recommendations: [],
    questions: turns.map((t) => ({
      question: t.question,
      answer: t.answer,
      score: 3,
      strengths: [],
      improvements: [],
      modelAnswerHint: '',
      modelAnswer: '',
      designImageBase64: t.design?.imageBase64 ?? null,
    })),
  };
}

export function formatAssessmentAsMarkdown(a: InterviewAssessment): string {
  const lines = ['## Interview assessment', '', `**Overall score:** ${a.overallScore}/5`, '', a.overallSummary];
  const section = (heading: string, items: readonly string[]) => {
    if (items.length === 0) return;
    lines.push('', heading, ...items.map((item) => `- ${item}`));
  };
  section('### Strengths', a.strengths);
  section('### Areas to improve', a.improvements);
  section('### Recommendations', a.recommendations);
  if (a.questions.length > 0) {
    lines.push('', '### Per-question feedback');
    a.questions.forEach((q, i) => {
      lines.push('', `#### Q${i + 1} · ${q.score}/5`, `**Question:** ${q.question}`, `**Your answer:** ${q.answer}`);
      if (q.strengths.length > 0) lines.push(`**Strengths:** ${q.strengths.join('; ')}`);
      if (q.improvements.length > 0) lines.push(`**Improve:** ${q.improvements.join('; ')}`);
      if (q.modelAnswerHint) lines.push(`**Stronger answer would cover:** ${q.modelAnswerHint}`);
      if (q.modelAnswer) lines.push('', '**Answer:**', '', q.modelAnswer);
    });
  }
  return lines.join('\n');
}
