// The context before an AI answer: the user's profile, the document chunks most similar to the
// question and, when asked for, live web results, numbered so that the answer can cite them.
import type { Citation } from '../data';
import { STORAGE_KEYS, safeLocalStorage } from '../data';
import { getUserProfile } from '../personas';
import { getDisabledFileSources } from './bodies';
import { embedText } from './embeddings';
import { searchMemories, type MemoryHit } from './memoryStore';
import { shorten } from './text';
import { firecrawlSearch, type WebResult } from './web';

export interface MemorySettings {
  webSearchEnabled: boolean;
  topK: number;
  minScore: number;
  webLimit: number;
}

export interface RetrievedContext {
  text: string;
  citations: Citation[];
}

export interface RetrieveOptions {
  skipMemory?: boolean;
  useWeb?: boolean;
}

export const DEFAULT_MEMORY_SETTINGS: MemorySettings = { webSearchEnabled: false, topK: 4, minScore: 0.2, webLimit: 4 };

export const CONTEXT_HEADER = '--- Retrieved context (use if relevant; ignore if not). When you use a numbered source, cite it inline with its [n]. ---';
export const CONTEXT_FOOTER = '--- End retrieved context ---';
export const PROFILE_SNIPPET = 280;
export const FILE_SNIPPET = 700;
export const WEB_SNIPPET = 500;

export function readMemorySettings(text: string | null): MemorySettings {
  if (!text) return { ...DEFAULT_MEMORY_SETTINGS };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ...DEFAULT_MEMORY_SETTINGS };
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return { ...DEFAULT_MEMORY_SETTINGS };
  const v = value as Record<string, unknown>;
  const num = (x: unknown, d: number) => (typeof x === 'number' && Number.isFinite(x) ? x : d);
  return {
    webSearchEnabled: typeof v.webSearchEnabled === 'boolean' ? v.webSearchEnabled : DEFAULT_MEMORY_SETTINGS.webSearchEnabled,
    topK: num(v.topK, DEFAULT_MEMORY_SETTINGS.topK),
    minScore: num(v.minScore, DEFAULT_MEMORY_SETTINGS.minScore),
    webLimit: num(v.webLimit, DEFAULT_MEMORY_SETTINGS.webLimit),
  };
}

export function getMemorySettings(): MemorySettings {
  return readMemorySettings(safeLocalStorage.getItem(STORAGE_KEYS.MEMORY_SETTINGS));
}

// The numbered block and its citations from what was found: the profile is source 0, then the
// file hits, then the web results, numbered on from 1.
export function buildContext(profile: string, hits: readonly MemoryHit[], web: readonly WebResult[]): RetrievedContext {
  const parts: string[] = [];
  const citations: Citation[] = [];
  if (profile.trim() !== '') {
    parts.push(`About the user:\n${profile}`);
    citations.push({ n: 0, type: 'profile', title: 'Your profile', snippet: shorten(profile, PROFILE_SNIPPET) });
  }
  let n = 0;
  if (hits.length > 0) {
    const lines = hits.map((hit) => {
      n++;
      const label = hit.record.source_label || hit.record.source || 'unknown';
      const snippet = shorten(hit.record.content, FILE_SNIPPET);
      citations.push({ n, type: 'file', title: `File: ${label}`, snippet });
      return `[${n}] (File: ${label}) ${snippet}`;
    });
    parts.push(`Relevant files (cite with [n]):\n${lines.join('\n')}`);
  }
  if (web.length > 0) {
    const entries = web.map((r) => {
      n++;
      const snippet = shorten(r.markdown || r.description, WEB_SNIPPET);
      const title = r.title || r.url;
      citations.push({ n, type: 'web', title, url: r.url, snippet });
      return `[${n}] ${r.title} (${r.url})\n${snippet}`;
    });
    parts.push(`Live web search results (cite with [n]):\n${entries.join('\n\n')}`);
  }
  if (parts.length === 0) return { text: '', citations: [] };
  return { text: [CONTEXT_HEADER, ...parts, CONTEXT_FOOTER].join('\n\n'), citations };
}

export async function retrieveContext(query: string, options: RetrieveOptions = {}): Promise<RetrievedContext> {
  const q = (query ?? '').trim();
  if (q === '') return { text: '', citations: [] };
  const settings = getMemorySettings();
  let hits: MemoryHit[] = [];
  if (!options.skipMemory) {
    try {
      const vector = await embedText(q);
      hits = await searchMemories(vector, {
        topK: settings.topK,
        minScore: settings.minScore,
        kinds: ['file'],
        allScopes: true,
        excludeSources: getDisabledFileSources(),
      });
    } catch (error) {
      console.warn('File retrieval failed:', error);
    }
  }
  let web: WebResult[] = [];
  if (options.useWeb ?? settings.webSearchEnabled) {
    try {
      web = await firecrawlSearch(q, settings.webLimit, { throwOnError: true });
    } catch (error) {
      console.warn('Web retrieval failed:', error);
    }
  }
  return buildContext(getUserProfile(), hits, web);
}
