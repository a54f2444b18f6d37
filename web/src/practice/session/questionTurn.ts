// The interviewer's next utterance: a prepared question verbatim while any is left (no model
// call), else the model's question streamed, asked with the first-turn or the next-turn message.
import { retrieveContext } from '../../documents';
import { streamPracticeAI, type AIStream } from '../base/ai';
import { getEffectiveQuestionCount, type InterviewTemplate } from '../templates/templates';
import { buildInterviewerSystemPrompt, preparedQuestions } from './interviewerPrompt';
import type { HistoryEntry } from '../results/types';

export const LAST_QUESTION_PACING =
  'This was the last planned question. Ask one short closing question if useful, otherwise thank the candidate briefly and stop asking further substantive questions.';
export const NEXT_QUESTION_ASK = 'Ask your next question only (or a brief thank-you if wrapping up). Do not critique this answer.';

export function pacingLine(remaining: number): string {
  if (remaining <= 0) return LAST_QUESTION_PACING;
  if (remaining === 1) return 'You have roughly one question left after this.';
  return `You have roughly ${remaining} questions left after this.`;
}

export function firstTurnMessage(template: Pick<InterviewTemplate, 'roleLevel' | 'focusAreas' | 'customQuestions'>): string {
  const focus = template.focusAreas.length > 0 ? template.focusAreas.join(', ') : 'general fit';
  let message = `Begin the interview for the "${template.roleLevel}" role. Give a brief one-line welcome, then ask your first question. Focus areas: ${focus}.`;
  const [first] = preparedQuestions(template);
  if (first !== undefined) message += ` Ask this prepared question next (you may add a one-line welcome before it): "${first}"`;
  return message;
}

export function nextTurnMessage(answer: string, remaining: number): string {
  return ["Candidate's answer:", '"""', answer.trim(), '"""', '', pacingLine(remaining), NEXT_QUESTION_ASK].join('\n');
}

export type QuestionTurn = { kind: 'prepared'; text: string } | { kind: 'model'; systemPrompt: string; history: HistoryEntry[]; userMessage: string };

export interface QuestionTurnInput {
  template: InterviewTemplate;
  history: readonly HistoryEntry[];
  answeredCount: number;
}

export function resolveQuestionTurn({ template, history, answeredCount }: QuestionTurnInput): QuestionTurn {
  const planned = getEffectiveQuestionCount(template);
  const remaining = Math.max(0, planned - answeredCount - 1);
  const prepared = preparedQuestions(template);
  if (answeredCount < prepared.length) return { kind: 'prepared', text: prepared[answeredCount]! };
  const systemPrompt = buildInterviewerSystemPrompt(template);
  if (history.length === 0) return { kind: 'model', systemPrompt, history: [], userMessage: firstTurnMessage(template) };
  const sent = [...history];
  let answer: string;
  if (sent[sent.length - 1]?.role === 'user') {
    answer = sent.pop()!.content;
  } else {
    answer = [...sent].reverse().find((e) => e.role === 'user')?.content ?? '';
  }
  return { kind: 'model', systemPrompt, history: sent, userMessage: nextTurnMessage(answer, remaining) };
}

export interface QuestionPiece {
  delta: string;
  full: string;
}

export async function* streamNextQuestion(input: QuestionTurnInput & { signal?: AbortSignal; stream?: AIStream }): AsyncGenerator<QuestionPiece, void, undefined> {
  const turn = resolveQuestionTurn(input);
  if (turn.kind === 'prepared') {
    yield { delta: turn.text, full: turn.text };
    return;
  }
  let full = '';
  for await (const delta of streamPracticeAI({
    systemPrompt: turn.systemPrompt,
    history: turn.history,
    userMessage: turn.userMessage,
    signal: input.signal,
    retrieve: retrieveContext,
    stream: input.stream,
  })) {
    if (!delta) continue;
    full += delta;
    yield { delta, full };
  }
}
