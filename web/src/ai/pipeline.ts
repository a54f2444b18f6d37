// The one road of every AI answer: retrieved context, the assembled system prompt, the message
// list, and the hosted chat function's stream, handed back piece by piece.
import { errorText } from '../bridge';
import { backendChatStream, backendTranscribe, backendTranscribeRich, type ChatMessage, type RichTranscript } from '../backend';
import { getResponseSettings, type Citation } from '../data';
import { px } from './prompts/catalogue';
import { LANGUAGES, RESPONSE_LENGTHS } from './prompts/tables';
import { MARKDOWN_FORMATTING_INSTRUCTIONS, PLAIN_STYLE_RULE } from './prompts/texts';
import type { ContextRetriever } from './retrieval';

export interface HistoryEntry {
  role: string;
  content: string;
}

export interface AIRequestOptions {
  systemPrompt: string;
  history?: readonly HistoryEntry[];
  userMessage: string;
  imagesBase64?: readonly string[];
  signal?: AbortSignal;
  extraContext?: string;
  // The retrieval before the answer (the document memory's `retrieveContext`): none unless given.
  retrieve?: ContextRetriever;
  // Whether retrieval searches the web; left out, the user's memory settings decide.
  useWeb?: boolean;
  onCitations?: (citations: Citation[]) => void;
  structured?: boolean;
  maxTokens?: number;
  skipLengthWrapper?: boolean;
  task?: string;
}

export interface AIRequestCoreOptions extends Omit<AIRequestOptions, 'extraContext' | 'retrieve' | 'useWeb' | 'onCitations'> {
  retrievedContext?: string;
}

export const AI_ERROR_PREFIX = 'Error in fetchAIResponse: ';

// A failed answer. Its message carries the pipeline's prefix for the logs; `detail` is what
// the user is shown.
export class AIRequestError extends Error {
  readonly detail: string;
  constructor(detail: string) {
    super(`${AI_ERROR_PREFIX}${detail}`);
    this.name = 'AIRequestError';
    this.detail = detail;
  }
}

// The text to show for a failure: the cause itself, never the pipeline's internal prefix.
export function userFacingMessage(reason: unknown): string {
  if (reason instanceof AIRequestError) return reason.detail;
  const message = errorText(reason, '');
  return message.startsWith(AI_ERROR_PREFIX) ? message.slice(AI_ERROR_PREFIX.length) : message;
}

// Texts a failed request can come back as (the pipeline's own error messages). An answer that
// starts with one of them is a failure to show, never a result to keep.
const PIPELINE_ERROR_PREFIXES: readonly string[] = [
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
  return PIPELINE_ERROR_PREFIXES.some((prefix) => text.startsWith(prefix));
}

// Base prompt, context, the stored response length and language, and the formatting rules,
// joined by single blanks.
export function buildEnhancedSystemPrompt(base: string, context: string, skipLength = false): string {
  const settings = getResponseSettings();
  const parts: string[] = [];
  if (base) parts.push(base);
  if (context && context.trim() !== '') parts.push(context);
  if (!skipLength) {
    const length = RESPONSE_LENGTHS.find((l) => l.id === settings.responseLength)?.prompt ?? '';
    if (length.trim() !== '') parts.push(length);
  }
  const language = LANGUAGES.find((l) => l.id === settings.language)?.prompt ?? '';
  if (language) parts.push(language);
  parts.push(px('format.markdown', MARKDOWN_FORMATTING_INSTRUCTIONS));
  return parts.join(' ');
}

function imageUrl(image: string): string {
  return image.startsWith('data:') ? image : `data:image/png;base64,${image}`;
}

export interface ManagedChatRequest {
  systemPrompt: string;
  history?: readonly HistoryEntry[];
  userMessage: string;
  imagesBase64?: readonly string[];
  signal?: AbortSignal;
  maxTokens?: number;
  task?: string;
}

export function buildChatMessages(request: ManagedChatRequest): ChatMessage[] {
  const messages: ChatMessage[] = [];
  if (request.systemPrompt) messages.push({ role: 'system', content: request.systemPrompt });
  for (const entry of request.history ?? []) {
    if (entry.role !== 'system') messages.push({ role: entry.role, content: entry.content });
  }
  const images = request.imagesBase64 ?? [];
  if (images.length === 0) {
    messages.push({ role: 'user', content: request.userMessage });
  } else {
    messages.push({
      role: 'user',
      content: [{ type: 'text', text: request.userMessage }, ...images.map((image) => ({ type: 'image_url', image_url: { url: imageUrl(image) } }))],
    });
  }
  return messages;
}

export async function* fetchManagedChat(request: ManagedChatRequest): AsyncGenerator<string, void, undefined> {
  yield* backendChatStream({
    messages: buildChatMessages(request),
    signal: request.signal,
    maxTokens: request.maxTokens,
    task: request.task,
  });
}

export async function* fetchAIResponseCore(options: AIRequestCoreOptions): AsyncGenerator<string, void, undefined> {
  if (options.signal?.aborted) return;
  const context = options.retrievedContext ?? '';
  const systemPrompt = options.structured
    ? [options.systemPrompt, context, PLAIN_STYLE_RULE].filter((part) => part && part.trim() !== '').join('\n\n')
    : buildEnhancedSystemPrompt(options.systemPrompt, context, options.skipLengthWrapper === true);
  const task = options.task ?? (options.structured ? 'grading' : undefined);
  try {
    yield* fetchManagedChat({
      systemPrompt,
      history: options.history,
      userMessage: options.userMessage,
      imagesBase64: options.imagesBase64,
      signal: options.signal,
      maxTokens: options.maxTokens,
      task,
    });
  } catch (reason) {
    throw new AIRequestError(errorText(reason, '') || 'Unknown error');
  }
}

export async function* fetchAIResponse(options: AIRequestOptions): AsyncGenerator<string, void, undefined> {
  let context = (options.extraContext ?? '').trim();
  if (options.retrieve) {
    try {
      const retrieved = await options.retrieve(options.userMessage, options.useWeb === undefined ? {} : { useWeb: options.useWeb });
      if (retrieved.text.trim() !== '') context = context ? `${context}\n\n${retrieved.text}` : retrieved.text;
      if (retrieved.citations.length > 0) options.onCitations?.(retrieved.citations);
    } catch (error) {
      console.error('Context retrieval failed:', error);
    }
  }
  const { extraContext: _extra, retrieve: _retrieve, useWeb: _web, onCitations: _citations, ...rest } = options;
  yield* fetchAIResponseCore({ ...rest, retrievedContext: context });
}

// Speech to text of one WAV blob; the hosted function decides the language.
export async function fetchSTT({ audio }: { audio: Blob }): Promise<string> {
  return backendTranscribe(audio);
}

export async function fetchSTTRich({ audio, signal }: { audio: Blob; signal?: AbortSignal }): Promise<RichTranscript> {
  return backendTranscribeRich(audio, signal);
}
