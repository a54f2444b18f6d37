// The hosted server functions, each one POST through `managedFetch` with its exact body.
import { MANAGED_CHAT_MODEL, MANAGED_EMBEDDING_MODEL } from './config';
import { readChatStream } from './eventStream';
import { managedFetch } from './managedFetch';

export interface ChatMessage {
  role: string;
  content: unknown;
}

export interface ChatStreamRequest {
  model?: string;
  messages: ChatMessage[];
  maxTokens?: number;
  task?: string;
  signal?: AbortSignal;
}

// The response's text, or "" when it cannot be read: error texts carry it as it came.
async function textOf(response: Response): Promise<string> {
  try {
    return await response.text();
  } catch {
    return '';
  }
}

async function failure(prefix: string, response: Response): Promise<Error> {
  return new Error(`${prefix} ${response.status}: ${await textOf(response)}`);
}

function json(body: unknown): string {
  return JSON.stringify(body);
}

export async function* backendChatStream(request: ChatStreamRequest): AsyncGenerator<string, void, undefined> {
  const body: Record<string, unknown> = { model: request.model || MANAGED_CHAT_MODEL, messages: request.messages };
  if (request.maxTokens !== undefined) body.max_tokens = request.maxTokens;
  if (request.task !== undefined) body.task = request.task;
  const response = await managedFetch('chat', json(body), { stream: true, signal: request.signal });
  if (!response.ok || !response.body) throw await failure('Backend chat error', response);
  yield* readChatStream(response.body, request.signal);
}

export async function backendEmbed(texts: string[]): Promise<number[][]> {
  const response = await managedFetch('embeddings', json({ input: texts, model: MANAGED_EMBEDDING_MODEL }));
  if (!response.ok) throw await failure('Backend embeddings error', response);
  const reply = (await response.json()) as { data?: Array<{ index?: number; embedding: number[] }> };
  return [...(reply.data ?? [])].sort((a, b) => (a.index ?? 0) - (b.index ?? 0)).map((item) => item.embedding);
}

export interface WebSearchOptions {
  scrape?: boolean;
  excludeDomains?: string[];
}

export async function backendWebSearch(query: string, limit = 4, options: WebSearchOptions = {}): Promise<unknown> {
  const body: Record<string, unknown> = { query, limit, scrape: options.scrape !== false };
  if (options.excludeDomains && options.excludeDomains.length > 0) body.excludeDomains = options.excludeDomains;
  const response = await managedFetch('websearch', json(body));
  if (!response.ok) throw await failure('Backend websearch error', response);
  return response.json();
}

export interface ScrapeOptions {
  changeTracking?: boolean;
}

export async function backendFirecrawlScrape(url: string, tag = 'iq-verify', options: ScrapeOptions = {}): Promise<unknown> {
  const response = await managedFetch('firecrawl-scrape', json({ url, tag, changeTracking: options.changeTracking !== false }));
  if (!response.ok) throw await failure('Firecrawl scrape error', response);
  return response.json();
}

export interface SpeakOptions {
  voice?: string;
  format?: string;
  speed?: number;
  signal?: AbortSignal;
}

export async function backendSpeak(text: string, options: SpeakOptions = {}): Promise<Blob> {
  const response = await managedFetch('tts', json({ text, voice: options.voice ?? 'nova', format: options.format ?? 'mp3', speed: options.speed ?? 1.15 }), {
    signal: options.signal,
  });
  if (!response.ok) throw await failure('Backend tts error', response);
  const bytes = await response.arrayBuffer();
  return new Blob([bytes], { type: response.headers.get('Content-Type') || 'audio/mpeg' });
}

export async function backendSync(request: unknown): Promise<unknown> {
  const response = await managedFetch('sync', json(request));
  if (!response.ok) throw await failure('Backend sync error', response);
  return response.json();
}

export async function backendDeleteAccount(): Promise<void> {
  const response = await managedFetch('account-delete', json({}));
  if (!response.ok) throw await failure('Account delete error', response);
}

// Topics, intents and sentiment of a passage; never fails (an empty object instead).
export async function backendReadIntelligence(text: string): Promise<Record<string, unknown>> {
  try {
    const response = await managedFetch('stt-intel', json({ text }));
    if (!response.ok) return {};
    const reply: unknown = await response.json();
    return reply && typeof reply === 'object' && !Array.isArray(reply) ? (reply as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}
