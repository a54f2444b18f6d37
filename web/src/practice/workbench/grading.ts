// The two model calls of the code workbench: a pass/fail grade with progressive hints and a model
// answer, and hints without a grade.
import { fetchAIResponse, parseJsonFromLLM } from '../../ai';
import { abortError } from '../../bridge';
import type { CodingLanguage, RunResult } from '../runners/types';
import { fenced } from './answer';
import { SQL_LENS } from './sqlLens';
import { referenceBlock } from '../coaching/reference';

export const GRADING_MAX_TOKENS = 4096;
export const MAX_GRADED_CODE_CHARS = 12_000;
export const MAX_HINTED_CODE_CHARS = 8_000;
export const MAX_QUESTION_CHARS = 6_000;
export const MAX_RUN_OUTPUT_CHARS = 4_000;

export const CUT_OFF_FEEDBACK = 'Couldn’t fully parse the grade (response was cut off). Try checking again.';
export const UNPARSED_FEEDBACK = 'Could not parse a full grade. Review the code and try again.';

export interface CodingVerdict {
  passed: boolean;
  score: number;
  feedback: string;
  strengths: string[];
  improvements: string[];
  hints: string[];
  modelAnswer: string;
}

export interface CodingHints {
  hints: string[];
  modelAnswer: string;
}

export interface ReferenceRequest {
  category: string;
  query: string;
  roleLevel?: string;
  signal?: AbortSignal;
}

// What the calls need from the rest of the program: one collected structured reply, and the
// coaching reference block ahead of the message. Tests hand in their own.
export interface CodingAI {
  complete(request: { systemPrompt: string; userMessage: string; signal?: AbortSignal }): Promise<string>;
  reference(request: ReferenceRequest): Promise<string>;
}

// The whole reply; an abort ends the wait at once, whatever the stream does.
export async function collectReply(stream: AsyncIterable<string>, signal?: AbortSignal): Promise<string> {
  if (signal?.aborted) throw abortError();
  const reading = (async () => {
    let text = '';
    for await (const piece of stream) text += piece;
    return text;
  })();
  if (!signal) return reading;
  let onAbort = () => {};
  const aborted = new Promise<never>((_, reject) => {
    onAbort = () => reject(abortError());
    signal.addEventListener('abort', onAbort, { once: true });
  });
  try {
    return await Promise.race([reading, aborted]);
  } finally {
    signal.removeEventListener('abort', onAbort);
    reading.catch(() => undefined);
  }
}

// The coaching references (the playbook and the hosted reference library) give the block that
// precedes both calls; a failed lookup sends the calls without one.

export const programCodingAI: CodingAI = {
  complete: ({ systemPrompt, userMessage, signal }) =>
    collectReply(
      fetchAIResponse({
        systemPrompt,
        userMessage,
        signal,
        structured: true,
        useWeb: false,
        maxTokens: GRADING_MAX_TOKENS,
      }),
      signal,
    ),
  reference: (request) => referenceBlock(request).catch(() => ''),
};

function clip(text: string, max: number): string {
  return text.length > max ? text.slice(0, max) : text;
}

function withReference(block: string, message: string): string {
  return block.trim() ? `${block}\n\n${message}` : message;
}

function tripleQuoted(text: string): string {
  return `"""\n${text}\n"""`;
}

export function gradingSystemPrompt(language: CodingLanguage): string {
  const sql = language === 'sql';
  const role = sql
    ? 'You are a strict but fair data interviewer deciding PASS or FAIL for this one SQL question.'
    : 'You are a strict but fair coding interviewer deciding PASS or FAIL for this one coding question.';
  const rules = sql
    ? [
        'PASS: the query has the right grain and returns the correct rows.',
        'FAIL: wrong grain, a join that inflates or drops rows, a filter that breaks an outer join, NULL or tie handling that changes the answer, an empty stub, or an SQL error.',
      ]
    : [
        'PASS: a correct approach, reasonable correctness and working code (minor style issues are fine).',
        'FAIL: a wrong approach, major bugs, code that does not address the problem, an empty stub, or a run that clearly shows failure.',
      ];
  const answer = sql
    ? 'a brief explanation, then a correct query in one ```sql block, valid for SQLite against the sample schema only, with comments on the grain and on how NULLs and ties are handled, then "**Cost:**" and what the query scans'
    : `a brief explanation, then a correct solution in one fenced block tagged ${language}, valid ${language === 'python' ? 'Python' : 'JavaScript'} (never shell or another language, even when the task is phrased as a command line), with inline comments, then "**Complexity:**" with time and space`;
  return [
    role,
    ...(sql ? [SQL_LENS] : []),
    ...rules,
    'The local run output is evidence, but clearly correct code may pass even when its own tests are incomplete.',
    'Give two to four progressive hints that coach the candidate to fix their own code, from a gentle nudge to a concrete step. Never put the full solution in a hint, even when the code passes.',
    'Reply with only this JSON, nothing before or after it:',
    '{"passed": true or false, "score": 1 to 5, "feedback": "two to four sentences", "strengths": ["..."], "improvements": ["..."], "hints": ["gentle nudge", "more specific", "concrete step"], "modelAnswer": "markdown"}',
    `modelAnswer: ${answer}.`,
  ].join('\n\n');
}

export function gradingUserMessage(
  reference: string,
  { question, code, language, run }: { question: string; code: string; language: CodingLanguage; run: RunResult | null },
): string {
  const lines = [
    'QUESTION:',
    tripleQuoted(clip(question, MAX_QUESTION_CHARS)),
    `LANGUAGE: ${language}`,
    'CANDIDATE CODE:',
    fenced(clip(code, MAX_GRADED_CODE_CHARS), language),
  ];
  if (run) {
    lines.push(
      'LOCAL RUN:',
      `- ok: ${run.ok}`,
      `- timedOut: ${run.timedOut}`,
      `- durationMs: ${run.durationMs}`,
      '- stdout:',
      tripleQuoted(clip(run.stdout, MAX_RUN_OUTPUT_CHARS)),
      '- stderr:',
      tripleQuoted(clip(run.stderr, MAX_RUN_OUTPUT_CHARS)),
    );
  } else {
    lines.push('LOCAL RUN: (not run)');
  }
  lines.push('Grade now.');
  return withReference(reference, lines.join('\n'));
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

function stringList(v: unknown): string[] {
  if (!Array.isArray(v)) return [];
  return v.filter((x): x is string => typeof x === 'string').map((x) => x.trim()).filter((x) => x !== '');
}

function clampScore(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  if (!Number.isFinite(n)) return 3;
  return Math.min(5, Math.max(1, Math.round(n)));
}

// A grade's JSON where prose was expected: the start of an object or a fence, and a grade's key.
function looksLikeJsonGrade(text: string): boolean {
  const t = text.trim();
  return (t.startsWith('{') || t.startsWith('```')) && /"(?:passed|score|feedback)"\s*:/.test(t);
}

export function normalizeCodingVerdict(raw: string): CodingVerdict {
  const parsed = parseJsonFromLLM(raw);
  const reply = isRecord(parsed) ? parsed : {};
  const score = clampScore(reply.score);
  const improvements = stringList(reply.improvements);
  const hints = stringList(reply.hints);
  const own = typeof reply.feedback === 'string' ? reply.feedback.trim() : '';
  let feedback: string;
  if (own && !looksLikeJsonGrade(own)) feedback = own;
  else if (looksLikeJsonGrade(raw)) feedback = CUT_OFF_FEEDBACK;
  else feedback = raw.trim().slice(0, 400) || UNPARSED_FEEDBACK;
  return {
    passed: typeof reply.passed === 'boolean' ? reply.passed : score >= 4,
    score,
    feedback,
    strengths: stringList(reply.strengths),
    improvements,
    hints: hints.length > 0 ? hints : improvements,
    modelAnswer: typeof reply.modelAnswer === 'string' ? reply.modelAnswer.trim() : '',
  };
}

export interface CodingSubmissionRequest {
  question: string;
  code: string;
  language: CodingLanguage;
  run: RunResult | null;
  roleLevel?: string;
  signal?: AbortSignal;
}

export async function evaluateCodingSubmission(request: CodingSubmissionRequest, ai: CodingAI = programCodingAI): Promise<CodingVerdict> {
  const reference = await ai.reference({ category: 'coding', query: request.question, roleLevel: request.roleLevel, signal: request.signal });
  if (request.signal?.aborted) throw abortError();
  const raw = await ai.complete({
    systemPrompt: gradingSystemPrompt(request.language),
    userMessage: gradingUserMessage(reference, request),
    signal: request.signal,
  });
  return normalizeCodingVerdict(raw);
}

export function hintsSystemPrompt(language: CodingLanguage): string {
  const sql = language === 'sql';
  return [
    sql
      ? 'You are a supportive data tutor helping a candidate with one SQL interview question.'
      : 'You are a supportive coding tutor helping a candidate with one coding interview question.',
    ...(sql ? [SQL_LENS] : []),
    'Give two to four progressive hints, from a gentle nudge to a concrete step. No hint may contain the full solution.',
    sql
      ? 'Also write a model answer for when the candidate chooses to reveal it: a correct SQLite query against the sample schema in one ```sql block.'
      : `Also write a model answer for when the candidate chooses to reveal it: a correct solution in ${language === 'python' ? 'Python' : 'JavaScript'} in one fenced block tagged ${language}.`,
    'Reply with only this JSON: {"hints":["..."],"modelAnswer":"..."}',
  ].join('\n\n');
}

export function hintsUserMessage(reference: string, { question, code, language }: { question: string; code: string; language: CodingLanguage }): string {
  const lines = ['QUESTION:', tripleQuoted(clip(question, MAX_QUESTION_CHARS))];
  if (code.trim()) lines.push("CANDIDATE'S CURRENT CODE (may be incomplete):", fenced(clip(code, MAX_HINTED_CODE_CHARS), language));
  lines.push('Give the hints now.');
  return withReference(reference, lines.join('\n'));
}

export interface CodingHintsRequest {
  question: string;
  code: string;
  language: CodingLanguage;
  roleLevel?: string;
  signal?: AbortSignal;
}

export async function generateCodingHints(request: CodingHintsRequest, ai: CodingAI = programCodingAI): Promise<CodingHints> {
  const reference = await ai.reference({ category: 'coding', query: request.question, roleLevel: request.roleLevel, signal: request.signal });
  if (request.signal?.aborted) throw abortError();
  const raw = await ai.complete({
    systemPrompt: hintsSystemPrompt(request.language),
    userMessage: hintsUserMessage(reference, request),
    signal: request.signal,
  });
  const parsed = parseJsonFromLLM(raw);
  const reply = isRecord(parsed) ? parsed : {};
  return { hints: stringList(reply.hints), modelAnswer: typeof reply.modelAnswer === 'string' ? reply.modelAnswer.trim() : '' };
}
