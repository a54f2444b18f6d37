// Grading with the model, the one way every check of interview practice asks it: the coaching
// reference block goes ahead of the message (left out when it cannot be built), the reply is
// collected into one trimmed text (an abort ends the wait at once, whatever the stream does), and
// the caller reads it. Tests hand in their own stream and reference.
import { parseJsonFromLLM } from '../../ai';
import { abortError } from '../../bridge';
import { isRecord, streamPracticeAI, throwIfAborted, type AIStream, type PracticeAIRequest } from '../base/ai';
import { referenceBlock, type ReferenceRequest } from './reference';

export type ReferenceSource = (request: ReferenceRequest) => Promise<string>;

// What a grading call reaches outside itself.
export interface GradingDeps {
  stream?: AIStream;
  reference?: ReferenceSource;
}

export interface GradeRequest {
  systemPrompt: string;
  message: string;
  // The reference block that goes ahead of the message, when the check is grounded in one.
  reference?: Omit<ReferenceRequest, 'signal'>;
  signal?: AbortSignal;
  // Retrieval of the user's profile and documents for the call (the document memory's
  // `retrieveContext`): none unless given.
  retrieve?: PracticeAIRequest['retrieve'];
  // A reply as one JSON object (on unless switched off).
  structured?: boolean;
  imagesBase64?: string[];
  maxTokens?: number;
}

// The whole reply; an abort ends the wait at once, whatever the stream does.
export async function collectReply(stream: AsyncIterable<string>, signal?: AbortSignal): Promise<string> {
  throwIfAborted(signal);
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

export function withReference(block: string, message: string): string {
  return block.trim() ? `${block}\n\n${message}` : message;
}

// The model's reply to one check, trimmed.
export async function gradeWithAI(request: GradeRequest, deps: GradingDeps = {}): Promise<string> {
  const { signal } = request;
  let block = '';
  if (request.reference) {
    const source = deps.reference ?? ((r: ReferenceRequest) => referenceBlock(r));
    block = await source({ ...request.reference, signal }).catch(() => '');
    throwIfAborted(signal);
  }
  const stream = streamPracticeAI({
    systemPrompt: request.systemPrompt,
    userMessage: withReference(block, request.message),
    signal,
    ...(request.structured === false ? {} : { structured: true }),
    ...(request.retrieve ? { retrieve: request.retrieve } : {}),
    ...(request.imagesBase64 ? { imagesBase64: request.imagesBase64 } : {}),
    ...(request.maxTokens ? { maxTokens: request.maxTokens } : {}),
    stream: deps.stream,
  });
  const reply = await collectReply(stream, signal);
  throwIfAborted(signal);
  return reply.trim();
}

// A reply read leniently as one JSON object; null when it holds none.
export function replyRecord(reply: string): Record<string, unknown> | null {
  const parsed = parseJsonFromLLM(reply);
  return isRecord(parsed) ? parsed : null;
}
