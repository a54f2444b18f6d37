// The one way this feature asks the AI for a text: a system prompt and a user message through the
// AI request pipeline, without retrieval, streamed back in pieces. Tests hand their own
// stream to the functions that take one.
import { fetchAIResponse, isPipelineError } from '../ai';

export interface AITextRequest {
  systemPrompt: string;
  userMessage: string;
  signal?: AbortSignal;
}

export type AITextStream = (request: AITextRequest) => AsyncIterable<string>;

// A failed request comes back as one of the pipeline's error texts, never a result to keep.
export { isPipelineError };

export const streamAIText: AITextStream = (request) => fetchAIResponse({ systemPrompt: request.systemPrompt, userMessage: request.userMessage, signal: request.signal });

// The whole answer, trimmed.
export async function collectAIText(request: AITextRequest, stream: AITextStream = streamAIText): Promise<string> {
  let text = '';
  for await (const piece of stream(request)) text += piece;
  return text.trim();
}
