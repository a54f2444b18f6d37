// Interview drafts written by the model: from a short description or through a guided
// conversation, read leniently and normalised into a template.
import { parseJsonFromLLM } from '../../ai';
import { isRecord, runPracticeAI, textOf, type AIStream } from '../ai';
import {
  INTERVIEW_CATEGORIES,
  MAX_PREPARED_QUESTIONS,
  answerModeFromFocus,
  cleanList,
  normalizeCategory,
  normalizeDifficulty,
  normalizeQuestionCategory,
  normalizeVoice,
  type AnswerMode,
  type InterviewTemplate,
} from '../templates/templates';

export const NO_USABLE_DRAFT = 'AI didn’t return a usable practice draft. Try again.';
export const UNCLEAR_REPLY = 'AI response was unclear. Try answering again.';
export const NO_NEXT_QUESTION = 'AI didn’t ask a next question. Try again.';

export const TEMPLATE_JSON_SHAPE = `{
  "title": "short name of the practice",
  "category": one of ${INTERVIEW_CATEGORIES.map((c) => `"${c.id}"`).join(', ')},
  "roleLevel": "the role and level",
  "focusAreas": ["..."],
  "difficulty": "easy" | "medium" | "hard",
  "voice": "nova" | "echo" | "onyx",
  "notes": "tone and notes for the interviewer",
  "customQuestions": ["..."],
  "customQuestionCategories": one of "behavioral", "technical", "coding", "system_design" per question, same order and length as customQuestions
}`;

export const CATEGORY_RULES = `QUESTION CATEGORIES:
- behavioral: stories, judgement and experience: "tell me about a time", leadership, teamwork, conflict, prioritisation, decisions. A question about how the candidate handled architectural decisions is behavioral, because it asks about their experience.
- technical: conceptual questions and answers about how something works.
- coding: write or implement an algorithm or a function.
- system_design: design or architect a system or a component.`;

// What the model's template object becomes: every field checked, one category per question.
export function normalizeGeneratedDraft(raw: unknown): InterviewTemplate {
  const r = isRecord(raw) ? raw : {};
  const customQuestions = cleanList(r.customQuestions).slice(0, MAX_PREPARED_QUESTIONS);
  const given = Array.isArray(r.customQuestionCategories) ? r.customQuestionCategories : [];
  const categories = customQuestions.map((_, i) => normalizeQuestionCategory(given[i]));
  const focusAreas = cleanList(r.focusAreas);
  let answerMode: AnswerMode;
  if (customQuestions.length === 0) answerMode = answerModeFromFocus(focusAreas);
  else if (categories.every((c) => c === 'coding')) answerMode = 'coding';
  else if (categories.every((c) => c === 'system_design')) answerMode = 'system_design';
  else answerMode = 'spoken';
  const draft: InterviewTemplate = {
    id: '',
    title: textOf(r.title) || 'Untitled practice',
    category: normalizeCategory(r.category),
    mode: 'job_interview',
    roleLevel: textOf(r.roleLevel) || 'General role',
    focusAreas,
    difficulty: normalizeDifficulty(r.difficulty),
    voice: normalizeVoice(r.voice),
    notes: textOf(r.notes),
    productContext: '',
    customQuestions,
    answerMode,
  };
  if (categories.length > 0) draft.customQuestionCategories = categories;
  return draft;
}

interface DraftCall {
  stream?: AIStream;
  signal?: AbortSignal;
}

function ask(systemPrompt: string, userMessage: string, call: DraftCall): Promise<string> {
  return runPracticeAI({ systemPrompt, userMessage, signal: call.signal, stream: call.stream });
}

export const DESCRIPTION_SYSTEM_PROMPT = `You design interview practice sessions. From the user's description, return ONLY a JSON object of this shape, with no fences and no prose:
${TEMPLATE_JSON_SHAPE}
Be specific to the role and company described. Write 4 to 8 realistic prepared questions that a real interviewer for this role would ask.

${CATEGORY_RULES}`;

export async function generateInterviewDraftFromDescription({ description, ...call }: { description: string } & DraftCall): Promise<InterviewTemplate> {
  const reply = await ask(DESCRIPTION_SYSTEM_PROMPT, `Build a practice type from this description:\n\n${description.trim()}`, call);
  const parsed = parseJsonFromLLM(reply);
  if (!isRecord(parsed)) throw new Error(NO_USABLE_DRAFT);
  return normalizeGeneratedDraft(parsed);
}

export const GUIDED_SYSTEM_PROMPT = `You are an interview coach setting up a practice session with the user. Ask ONE short clarifying question at a time (the role, the company, the level, the round, what worries them) until you can build a strong draft: a title, the role, focus areas, the difficulty, about 5 to 8 practice questions and notes for the interviewer.
Answer ONLY with JSON, either {"status":"ask","question":"..."} or {"status":"done","template":${TEMPLATE_JSON_SHAPE.replace(/\n\s*/g, ' ')}}.
Prefer "done" once about 5 to 8 questions have been answered.

${CATEGORY_RULES}`;

export interface GuidedTurn {
  role: 'assistant' | 'user';
  content: string;
}

export type GuidedStep = { kind: 'question'; question: string } | { kind: 'draft'; draft: InterviewTemplate };

export function guidedUserMessage(history: readonly GuidedTurn[]): string {
  if (history.length === 0) return 'Start the guided setup. Ask your first question.';
  const lines = history.map((t) => `${t.role === 'assistant' ? 'Coach' : 'User'}: ${t.content}`);
  return ['Conversation so far:', ...lines, '', 'Continue. Ask the next question OR return the finished template.'].join('\n');
}

export async function continueGuidedInterviewDraft({ history, ...call }: { history: readonly GuidedTurn[] } & DraftCall): Promise<GuidedStep> {
  const reply = await ask(GUIDED_SYSTEM_PROMPT, guidedUserMessage(history), call);
  const parsed = parseJsonFromLLM(reply);
  if (!isRecord(parsed)) throw new Error(UNCLEAR_REPLY);
  if (parsed.status === 'done' && isRecord(parsed.template)) return { kind: 'draft', draft: normalizeGeneratedDraft(parsed.template) };
  const question = textOf(parsed.question);
  if (!question) throw new Error(NO_NEXT_QUESTION);
  return { kind: 'question', question };
}
