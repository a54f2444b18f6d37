// The one way this feature asks the AI for a text: a system prompt and a user message through the
// copilot's request pipeline, without retrieval, streamed back in pieces. Tests hand their own
// stream to the functions that take one.
import { fetchAIResponse } from '../copilot';

export interface AITextRequest {
  systemPrompt: string;
  userMessage: string;
  signal?: AbortSignal;
}

export type AITextStream = (request: AITextRequest) => AsyncIterable<string>;

// Texts a failed request can come back as (the pipeline's own error messages). An answer that
// starts with one of them is a failure to show, never a result to keep.
export const AI_ERROR_PREFIXES: readonly string[] = [
  'API request failed',
  'Network error',
  'Streaming not supported',
  'Failed to parse',
  'Error in fetchAIResponse',
  'Tavelin API Error',
  'Provider not provided',
  'Selected provider not provided',
];

export function isPipelineError(text: string): boolean {
  return AI_ERROR_PREFIXES.some((prefix) => text.startsWith(prefix));
}

export const streamAIText: AITextStream = (request) =>
  fetchAIResponse({ systemPrompt: request.systemPrompt, userMessage: request.userMessage, signal: request.signal, disableMemory: true });

// The whole answer, trimmed.
export async function collectAIText(request: AITextRequest, stream: AITextStream = streamAIText): Promise<string> {
  let text = '';
  for await (const piece of stream(request)) text += piece;
  return text.trim();
}
