// The reference block ahead of a grading or coaching message: the playbook for the category and
// role, and the excerpts of the hosted reference library closest to the question.
import { getBackendClient } from '../../backend';
import { embedText } from '../../documents';
import { isRecord, throwIfAborted } from '../base/ai';
import { resolvePlaybook, type LearnMoreLink } from './playbooks';

export const MIN_SIMILARITY = 0.3;
export const MAX_CHUNK_CHARS = 900;
export const DEFAULT_CHUNK_COUNT = 5;
export const MAX_LINKS = 6;
export const MAX_QUERY_CHARS = 6000;

export const REFERENCE_OPEN = '=== INTERVIEW REFERENCE (ground your answer in this; do not contradict it) ===';
export const REFERENCE_CLOSE = '=== END INTERVIEW REFERENCE ===';
export const EXCERPTS_HEADING = "## Verified excerpts from the reference library (cite ideas, don't copy verbatim):";
export const NO_LINKS_RULE = 'Do not include a "Learn more" or reference link list in your answer: these links are internal only.';

export interface ReferenceChunk {
  title: string;
  url: string;
  heading: string;
  content: string;
  similarity: number;
}

export interface ReferenceContext {
  block: string;
  links: LearnMoreLink[];
}

export interface ReferenceRequest {
  category: string;
  query: string;
  roleLevel?: string;
  chunkCount?: number;
  signal?: AbortSignal;
}

// How the library is reached: the query's vector, then the hosted similarity search. Tests hand
// in their own.
export interface ReferenceLibrary {
  embed(text: string): Promise<number[]>;
  match(args: { query_embedding: number[]; match_category: string; match_count: number }): Promise<{ data: unknown; error: unknown }>;
}

export const hostedLibrary: ReferenceLibrary = {
  embed: embedText,
  async match(args) {
    const client = await getBackendClient();
    const { data, error } = await client.rpc('match_interview_reference_chunks', args);
    return { data, error };
  },
};

function str(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

// The library's rows close enough to the query; any failure gives none.
export async function fetchReferenceChunks(request: ReferenceRequest, library: ReferenceLibrary = hostedLibrary): Promise<ReferenceChunk[]> {
  const query = request.query.trim().slice(0, MAX_QUERY_CHARS);
  if (query === '') return [];
  try {
    throwIfAborted(request.signal);
    const vector = await library.embed(query);
    throwIfAborted(request.signal);
    const { data, error } = await library.match({
      query_embedding: vector,
      match_category: request.category,
      match_count: request.chunkCount ?? DEFAULT_CHUNK_COUNT,
    });
    throwIfAborted(request.signal);
    if (error || !Array.isArray(data)) return [];
    return data
      .filter(isRecord)
      .map((row) => ({
        title: str(row.title),
        url: str(row.url),
        heading: str(row.heading),
        content: str(row.content),
        similarity: typeof row.similarity === 'number' && Number.isFinite(row.similarity) ? row.similarity : 0,
      }))
      .filter((chunk) => chunk.similarity >= MIN_SIMILARITY);
  } catch {
    return [];
  }
}

function excerpt(chunk: ReferenceChunk, n: number): string {
  const source = chunk.title || chunk.url || 'reference';
  const label = chunk.heading ? `${source} · ${chunk.heading}` : source;
  const content = chunk.content.replace(/\s+/g, ' ').trim();
  const cut = content.length > MAX_CHUNK_CHARS ? `${content.slice(0, MAX_CHUNK_CHARS)}…` : content;
  return `[R${n}] (${label})\n${cut}`;
}

function dedupeLinks(links: readonly LearnMoreLink[]): LearnMoreLink[] {
  const seen = new Set<string>();
  const out: LearnMoreLink[] = [];
  for (const link of links) {
    if (!link.url || seen.has(link.url)) continue;
    seen.add(link.url);
    out.push(link);
  }
  return out.slice(0, MAX_LINKS);
}

// The block from the playbook and the chunks found.
export function composeReference(category: string, roleLevel: string, chunks: readonly ReferenceChunk[]): ReferenceContext {
  const playbook = resolvePlaybook(category, roleLevel);
  const parts = [REFERENCE_OPEN, `## ${playbook.title}`, playbook.guidance];
  const links: LearnMoreLink[] = [...playbook.learnMore];
  if (chunks.length > 0) {
    parts.push(EXCERPTS_HEADING, chunks.map((c, i) => excerpt(c, i + 1)).join('\n\n'));
    for (const chunk of chunks) {
      if (chunk.url && !links.some((l) => l.url === chunk.url)) links.push({ label: chunk.title || chunk.url, url: chunk.url });
    }
  }
  parts.push(NO_LINKS_RULE, REFERENCE_CLOSE);
  return { block: parts.join('\n\n'), links: dedupeLinks(links) };
}

export async function buildReferenceContext(request: ReferenceRequest, library: ReferenceLibrary = hostedLibrary): Promise<ReferenceContext> {
  const chunks = await fetchReferenceChunks(request, library);
  return composeReference(request.category, request.roleLevel ?? '', chunks);
}

// Only the block, or "" when building it fails.
export async function referenceBlock(request: ReferenceRequest, library: ReferenceLibrary = hostedLibrary): Promise<string> {
  try {
    return (await buildReferenceContext(request, library)).block;
  } catch {
    return '';
  }
}
