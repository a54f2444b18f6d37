// The one way interview practice asks the model: the AI request pipeline with web search
// off, streamed or collected into one trimmed text. Callers may hand in their own stream (tests).
import { fetchAIResponse, type AIRequestOptions } from '../../ai';
import { abortError } from '../../bridge';

export type AIStream = (options: AIRequestOptions) => AsyncIterable<string>;

export interface PracticeAIRequest {
  systemPrompt: string;
  userMessage: string;
  history?: AIRequestOptions['history'];
  imagesBase64?: string[];
  signal?: AbortSignal;
  // Retrieval of the user's profile and documents (the document memory's `retrieveContext`):
  // none unless given.
  retrieve?: AIRequestOptions['retrieve'];
  structured?: boolean;
  maxTokens?: number;
  stream?: AIStream;
}

export function streamPracticeAI(request: PracticeAIRequest): AsyncIterable<string> {
  const { stream = fetchAIResponse, ...rest } = request;
  return stream({ ...rest, useWeb: false });
}

// The whole reply, trimmed.
export async function runPracticeAI(request: PracticeAIRequest): Promise<string> {
  let text = '';
  for await (const piece of streamPracticeAI(request)) text += piece;
  return text.trim();
}

export function throwIfAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw abortError();
}

// A score as the model gives it: a number or numeric text, rounded and held to 1..5; anything
// else is 3.
export function clampScore(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  if (!Number.isFinite(n)) return 3;
  return Math.min(5, Math.max(1, Math.round(n)));
}

// The trimmed non-empty strings of a list; anything else gives none.
export function stringList(v: unknown): string[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((x): x is string => typeof x === 'string')
    .map((x) => x.trim())
    .filter((x) => x !== '');
}

export function textOf(v: unknown): string {
  return typeof v === 'string' ? v.trim() : '';
}

export function isRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}
