// The one way this feature asks the AI for a text: a system prompt and a user message, without
// retrieval, streamed back in pieces. It sits behind this function so the transport can change
// in one place; today it is the hosted "chat" function.
import { backendChatStream } from '../backend';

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

export const streamAIText: AITextStream = async function* (request) {
  if (request.signal?.aborted) return;
  const messages = [];
  if (request.systemPrompt) messages.push({ role: 'system', content: request.systemPrompt });
  messages.push({ role: 'user', content: request.userMessage });
  try {
    yield* backendChatStream({ messages, signal: request.signal });
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : 'Unknown error';
    throw new Error(`Error in fetchAIResponse: ${message}`);
  }
};

// The whole answer, trimmed.
export async function collectAIText(request: AITextRequest, stream: AITextStream = streamAIText): Promise<string> {
  let text = '';
  for await (const piece of stream(request)) text += piece;
  return text.trim();
}
