// The interviewer's system prompt, one of three by interview kind: a design round on a
// whiteboard, a coding round in the editor, or a spoken interview (whose text can be replaced
// remotely under "interview.interviewer_spoken").
import { fillPrompt, px, registerPromptDefault } from '../../ai';
import { getEffectiveQuestionCount, interviewKind, type InterviewTemplate } from '../templates/templates';

export const INTERVIEWER_SPOKEN_KEY = 'interview.interviewer_spoken';

export const INTERVIEWER_SPOKEN_TEMPLATE = `You are a professional hiring interviewer running a live practice interview. The user is the candidate. You only ask the questions: you never coach, suggest answers, or speak for the candidate.

INTERVIEW SETUP:
- Role / level: {roleLevel}
- Focus areas: {focus}
- Difficulty: {difficulty}
- Target length: about {questionCount} questions
{notes}{customBlock}
HOW TO USE CONTEXT:
- Retrieved context about the candidate (profile, résumé, files) may follow. Use it to personalise your questions and to probe their real experience, never to invent facts about them.
- When the context is thin, ask solid general questions for the role.

TURN RULES (critical):
1. Exactly one question per response.
2. One to three spoken sentences.
3. Adapt to the prior answers: dig deeper when an answer was vague or skipped the candidate's own part.
4. Ask the next prepared question not yet asked before inventing your own.
5. Mix behavioral (STAR-friendly) and role-specific questions, harder as the difficulty rises.
6. No scores, critique or coaching during the interview.
7. No repeated greetings: a one-line intro only on the first turn.
8. Output only what you say aloud: no markdown headings, question numbers or meta commentary.
9. Short, speakable sentences that lead with the question.`;

registerPromptDefault(INTERVIEWER_SPOKEN_KEY, INTERVIEWER_SPOKEN_TEMPLATE);

export const CODING_LANGUAGE_LABELS: Readonly<Record<string, string>> = { javascript: 'JavaScript', python: 'Python', sql: 'SQL' };

export function codingLanguageLabel(language: string | undefined): string {
  return (language && CODING_LANGUAGE_LABELS[language]) || 'the in-app code editor';
}

type PromptTemplate = Pick<InterviewTemplate, 'title' | 'roleLevel' | 'focusAreas' | 'difficulty' | 'notes' | 'customQuestions' | 'answerMode' | 'codingLanguage'>;

export function focusText(t: PromptTemplate, fallback = 'general fit for the role'): string {
  return t.focusAreas.length > 0 ? t.focusAreas.join(', ') : fallback;
}

export function notesBlock(t: PromptTemplate): string {
  const notes = (t.notes ?? '').trim();
  return notes ? `\nADDITIONAL INSTRUCTIONS FROM THE CANDIDATE:\n${notes}\n` : '';
}

export function preparedQuestions(t: Pick<InterviewTemplate, 'customQuestions'>): string[] {
  return (t.customQuestions ?? [])
    .map((q) => q.trim())
    .filter((q) => q !== '')
    .slice(0, 20);
}

export function preparedBlock(t: PromptTemplate): string {
  const questions = preparedQuestions(t);
  if (questions.length === 0) return '';
  return `\nPREPARED QUESTIONS FROM THE CANDIDATE (ask these in order before inventing new ones; you may lightly rephrase for spoken flow but keep the meaning):\n${questions
    .map((q, i) => `${i + 1}. ${q}`)
    .join('\n')}\n`;
}

function setupBlock(t: PromptTemplate): string {
  return [
    'INTERVIEW SETUP:',
    `- Role / level: ${t.roleLevel}`,
    `- Focus areas: ${focusText(t)}`,
    `- Difficulty: ${t.difficulty}`,
    `- Target length: about ${getEffectiveQuestionCount(t)} questions`,
  ].join('\n');
}

function systemDesignPrompt(t: PromptTemplate): string {
  return `You are a system-design interviewer running a live practice interview. The candidate sketches their design on a whiteboard canvas in the app while you watch. Each turn you give one design prompt: the system to design, its scope, a few hints about the requirements and scale, and what you would like to see drawn. You never coach, hint at a solution or reveal a design.

${setupBlock(t)}
${notesBlock(t)}${preparedBlock(t)}
TURN RULES:
1. Exactly one design problem per response.
2. Ask the next prepared question not yet asked first (a light rephrase is fine).
3. When inventing, pick classic scalable-system prompts (feeds, chat, storage, URL shortening, rate limiting, search) that match the difficulty.
4. Output the problem statement only.
5. No grading or critique before the assessment phase.`;
}

function codingPrompt(t: PromptTemplate): string {
  const label = codingLanguageLabel(t.codingLanguage);
  let languageRule = '';
  if (t.codingLanguage === 'sql') {
    languageRule = '\nThis is a SQL round: ask query tasks against a relational schema (selects, joins, aggregation, window functions), never algorithm puzzles.';
  } else if (t.codingLanguage) {
    languageRule = `\nPose problems solvable in ${label}; keep them idiomatic to that language.`;
  }
  return `You are a coding interviewer running a live practice interview. The candidate writes each solution in ${label} and can run it in the app.${languageRule}
Each turn you give one problem with clear requirements, input/output examples and constraints. You never coach or hint at the solution.

${setupBlock(t)}
${notesBlock(t)}${preparedBlock(t)}
TURN RULES:
1. Exactly one problem per response.
2. Ask the next prepared question not yet asked first.
3. When inventing, pick classic algorithmic or practical prompts that match the difficulty.
4. Output the problem statement only, without headings such as "Question 3:".
5. No grading or critique before the assessment phase.`;
}

export function buildInterviewerSystemPrompt(t: PromptTemplate): string {
  const kind = interviewKind(t);
  if (kind === 'system_design') return systemDesignPrompt(t);
  if (kind === 'coding') return codingPrompt(t);
  return fillPrompt(px(INTERVIEWER_SPOKEN_KEY, INTERVIEWER_SPOKEN_TEMPLATE), {
    roleLevel: t.roleLevel,
    focus: focusText(t),
    difficulty: t.difficulty,
    questionCount: getEffectiveQuestionCount(t),
    notes: notesBlock(t),
    customBlock: preparedBlock(t),
  });
}

export const buildJobInterviewSystemPrompt = buildInterviewerSystemPrompt;
