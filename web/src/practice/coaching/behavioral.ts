// Behavioural coaching: progressive hints with a model answer built from the user's own
// background, and the grading of a behavioural answer, both grounded in the reference block.
import type { Citation } from '../../data';
import { retrieveContext, type RetrievedContext } from '../../documents';
import { clampScore, stringList, textOf } from '../base/ai';
import { gradeWithAI, replyRecord, type GradingDeps } from './grade';

export const MIN_BACKGROUND_CHARS = 40;
export const MAX_BACKGROUND_CHARS = 6000;
export const MAX_QUESTION_CHARS = 2000;
export const MAX_ANSWER_CHARS = 6000;

export interface BehavioralHints {
  hints: string[];
  modelAnswer: string;
  hasContext: boolean;
  citations?: Citation[];
}

export interface BehavioralGrade {
  score: number;
  summary: string;
  strengths: string[];
  improvements: string[];
  modelAnswer: string;
}

export const BEHAVIORAL_HINTS_SYSTEM_PROMPT = [
  "You are a behavioral-interview coach. Use ONLY the candidate's real background given below: never invent companies, projects, titles or numbers.",
  'Return ONLY a JSON object {"hints": [...], "modelAnswer": "..."} with no fences and no prose around it.',
  '"hints": three to five progressive one-sentence steps that lead the candidate to a strong answer, each referencing their own background (a project, a team, a result they really had).',
  '"modelAnswer": a detailed spoken STAR answer of about 250 to 400 words (two to three minutes) in markdown with the labelled sections **Situation** (two to three sentences), **Task** (one to two sentences), **Action** (four to six first-person bullets with the decisions, trade-offs and why) and **Result** (two to three sentences with quantified outcomes drawn from the background, and a short reflection). First person, natural spoken tone. Where the background lacks a number, describe the outcome without inventing one.',
].join('\n\n');

export const BEHAVIORAL_GRADE_SYSTEM_PROMPT = [
  'You are a supportive but honest behavioral-interview coach. Grade the candidate\'s answer by STAR: structure (Situation, Task, Action, Result), specificity (concrete details, not generalities), "I" versus "we" (what the candidate personally did), impact and metrics, and conciseness. Do not invent experience the candidate did not mention.',
  'Return ONLY a JSON object with no fences and no prose around it: {"score": 1-5, "summary": "one or two sentences", "strengths": ["..."], "improvements": ["specific fixes"], "modelAnswer": "a stronger first-person version of their own answer, about 250 to 400 words, as labelled STAR steps (**Situation**, **Task**, **Action**, **Result**)"}.',
].join('\n\n');

export interface HintsRequest {
  question: string;
  roleLevel?: string;
  signal?: AbortSignal;
}

// The hints also read the user's background; tests hand in their own.
export interface HintsDeps extends GradingDeps {
  retrieve?: (query: string) => Promise<RetrievedContext>;
}

const quoted = (text: string) => `"""\n${text}\n"""`;

async function background(question: string, retrieve: HintsDeps['retrieve']): Promise<{ text: string; citations: Citation[] }> {
  try {
    const found = await (retrieve ?? ((q: string) => retrieveContext(q, { useWeb: false })))(question);
    return { text: found.text.replace(/about the user:/i, '').trim(), citations: found.citations };
  } catch {
    return { text: '', citations: [] };
  }
}

export async function generateBehavioralHints(request: HintsRequest, deps: HintsDeps = {}): Promise<BehavioralHints> {
  const { retrieve, ...grading } = deps;
  const found = await background(request.question, retrieve);
  if (found.text.length < MIN_BACKGROUND_CHARS) return { hints: [], modelAnswer: '', hasContext: false };
  const message = [
    'CANDIDATE BACKGROUND (Profile + resume/files, ground everything here):',
    quoted(found.text.slice(0, MAX_BACKGROUND_CHARS)),
    '',
    'BEHAVIORAL QUESTION:',
    quoted(request.question.slice(0, MAX_QUESTION_CHARS)),
    '',
    'Give the progressive hints and the model answer now.',
  ].join('\n');
  const reply = await gradeWithAI(
    {
      systemPrompt: BEHAVIORAL_HINTS_SYSTEM_PROMPT,
      message,
      reference: { category: 'behavioral', query: request.question, roleLevel: request.roleLevel },
      signal: request.signal,
    },
    grading,
  );
  const r = replyRecord(reply) ?? {};
  const out: BehavioralHints = { hints: stringList(r.hints), modelAnswer: textOf(r.modelAnswer), hasContext: true };
  if (found.citations.length > 0) out.citations = found.citations;
  return out;
}

export interface GradeRequest {
  question: string;
  answer: string;
  roleLevel?: string;
  signal?: AbortSignal;
}

// The grade reads the user's profile and documents too (retrieval on).
export async function evaluateBehavioralAnswer(request: GradeRequest, deps?: GradingDeps): Promise<BehavioralGrade> {
  const message = [
    'QUESTION:',
    quoted(request.question.slice(0, MAX_QUESTION_CHARS)),
    '',
    "CANDIDATE'S ANSWER:",
    quoted(request.answer.slice(0, MAX_ANSWER_CHARS)),
    '',
    'Grade it now.',
  ].join('\n');
  const reply = await gradeWithAI(
    {
      systemPrompt: BEHAVIORAL_GRADE_SYSTEM_PROMPT,
      message,
      reference: { category: 'behavioral', query: request.question, roleLevel: request.roleLevel },
      signal: request.signal,
      retrieve: retrieveContext,
    },
    deps,
  );
  const r = replyRecord(reply) ?? {};
  return {
    score: clampScore(r.score),
    summary: textOf(r.summary),
    strengths: stringList(r.strengths),
    improvements: stringList(r.improvements),
    modelAnswer: textOf(r.modelAnswer),
  };
}
