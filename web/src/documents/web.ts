// Web search and page fetching for retrieval and research: the hosted "websearch" and
// "firecrawl-scrape" functions, the user's own scraping key when there is one, and raw README
// files of public repositories as a last resort.
import { backendFirecrawlScrape, backendWebSearch, pluginFetch } from '../backend';
import { errorText } from '../bridge';
import { STORAGE_KEYS } from '../data';
import { readSecureItem } from './embeddings';
import { GITHUB_WEB_HOST, getServiceSettings } from './services';

export interface WebResult {
  title: string;
  url: string;
  description: string;
  markdown: string;
}

export interface SearchOptions {
  scrape?: boolean;
  excludeUrls?: readonly string[];
  excludeDomains?: readonly string[];
  throwOnError?: boolean;
}

export const PAGE_TEXT_LIMIT = 20000;
const MAX_EXCLUDED_URLS = 8;
const MAX_QUERY = 400;
const MAX_EXCLUDED_DOMAINS = 20;
const README_MIN = 80;

export function isWebUrl(url: string): boolean {
  return /^https?:\/\//.test(url);
}

// The query with up to 8 excluded addresses appended as -"<url>", cut to 400 characters.
export function buildSearchQuery(query: string, excludeUrls: readonly string[] = []): string {
  const urls = excludeUrls
    .map((u) => u.trim())
    .filter(isWebUrl)
    .slice(0, MAX_EXCLUDED_URLS);
  return (query.trim() + urls.map((u) => ` -"${u}"`).join('')).slice(0, MAX_QUERY);
}

export function normalizeDomains(domains: readonly string[] = []): string[] {
  const out: string[] = [];
  for (const d of domains) {
    const domain = d
      .trim()
      .toLowerCase()
      .replace(/^www\./, '');
    if (domain !== '' && !out.includes(domain)) out.push(domain);
    if (out.length === MAX_EXCLUDED_DOMAINS) break;
  }
  return out;
}

function text(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

function record(v: unknown): Record<string, unknown> | null {
  return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
}

// The result list of a search reply, wherever the service put it.
export function resultList(reply: unknown): unknown[] {
  const r = record(reply);
  if (!r) return Array.isArray(reply) ? reply : [];
  const data = r.data;
  const dataRecord = record(data);
  if (dataRecord && Array.isArray(dataRecord.web)) return dataRecord.web;
  if (Array.isArray(r.web)) return r.web;
  if (Array.isArray(data)) return data;
  if (Array.isArray(r.results)) return r.results;
  return [];
}

export function mapResults(reply: unknown, limit: number): WebResult[] {
  const out: WebResult[] = [];
  for (const item of resultList(reply).slice(0, Math.max(0, limit))) {
    const r = record(item);
    if (!r) continue;
    const url = text(r.url) || text(r.link);
    if (!url) continue;
    out.push({
      title: text(r.title) || url || 'Result',
      url,
      description: text(r.description) || text(r.snippet),
      markdown: text(r.markdown) || text(r.content),
    });
  }
  return out;
}

export async function firecrawlSearch(query: string, limit = 4, options: SearchOptions = {}): Promise<WebResult[]> {
  if (query.trim() === '') return [];
  try {
    const domains = normalizeDomains(options.excludeDomains);
    const reply = await backendWebSearch(buildSearchQuery(query, options.excludeUrls), limit, {
      scrape: options.scrape !== false,
      ...(domains.length > 0 ? { excludeDomains: domains } : {}),
    });
    return mapResults(reply, limit);
  } catch (reason) {
    if (options.throwOnError) throw reason;
    console.warn('Firecrawl search error:', reason);
    return [];
  }
}

export type WebSearchStatus = { available: true } | { available: false; reason: string };

export const NO_SEARCH_SERVICE = 'no web search service is set up on the backend';
export const SEARCH_NEEDS_SIGN_IN = 'sign in to search the web';

// Whether the backend can search the web, asked without searching: a blank query is refused at
// once (400) by a backend with a search service and answered 503 by one without. Any other
// answer says nothing either way, and research goes on trying.
export async function webSearchStatus(): Promise<WebSearchStatus> {
  try {
    await backendWebSearch('', 1, { scrape: false });
    return { available: true };
  } catch (reason) {
    const message = errorText(reason);
    if (/\berror 503\b/.test(message)) return { available: false, reason: NO_SEARCH_SERVICE };
    if (/not signed in/i.test(message)) return { available: false, reason: SEARCH_NEEDS_SIGN_IN };
    return { available: true };
  }
}

function markdownOf(reply: unknown): string {
  const r = record(reply);
  if (!r) return '';
  const fromData = text(record(r.data)?.markdown);
  return (fromData.trim() !== '' ? fromData : text(r.markdown)).slice(0, PAGE_TEXT_LIMIT);
}

async function scrapeWithOwnKey(url: string): Promise<string> {
  const key = await readSecureItem(STORAGE_KEYS.FIRECRAWL_API_KEY);
  if (!key) return '';
  try {
    const { firecrawlUrl } = await getServiceSettings();
    if (!firecrawlUrl) return '';
    const response = await pluginFetch(`${firecrawlUrl}/v2/scrape`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ url, formats: ['markdown'], onlyMainContent: true }),
    });
    if (!response.ok) {
      console.warn('Firecrawl scrape failed:', response.status, await response.text().catch(() => ''));
      return '';
    }
    return markdownOf(await response.json());
  } catch (reason) {
    console.warn('Firecrawl scrape failed:', reason);
    return '';
  }
}

export async function firecrawlScrape(url: string, options: { simple?: boolean } = {}): Promise<string> {
  const target = url.trim();
  if (!isWebUrl(target)) return '';
  const own = await scrapeWithOwnKey(target);
  if (own.trim() !== '') return own;
  try {
    const reply = await backendFirecrawlScrape(target, options.simple ? 'iq-check' : 'iq-curate', { changeTracking: !options.simple });
    const markdown = markdownOf(reply);
    if (markdown.trim() !== '') return markdown;
  } catch (reason) {
    console.warn('Firecrawl scrape error:', reason);
  }
  return fetchGithubReadmeFallback(target);
}

// Addresses on the raw-files host to try for a repository page (paths only).
export function readmeCandidates(url: string): string[] {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return [];
  }
  const host = parsed.hostname.toLowerCase();
  if (host !== GITHUB_WEB_HOST && !host.endsWith(`.${GITHUB_WEB_HOST}`)) return [];
  const path = parsed.pathname;
  const blob = /^\/([^/]+)\/([^/]+)\/blob\/([^/]+)\/(.+\.(?:md|markdown|rst|txt))$/i.exec(path);
  if (blob) return [`/${blob[1]}/${blob[2]}/${blob[3]}/${blob[4]}`];
  const repo = /^\/([^/]+)\/([^/]+)(?:\/(?:tree|blob)\/.*)?\/?$/.exec(path);
  if (!repo) return [];
  return ['HEAD', 'main', 'master'].map((ref) => `/${repo[1]}/${repo[2]}/${ref}/README.md`);
}

export async function fetchGithubReadmeFallback(url: string): Promise<string> {
  const candidates = readmeCandidates(url);
  if (candidates.length === 0) return '';
  let base: string;
  try {
    base = (await getServiceSettings()).rawFilesUrl;
  } catch {
    return '';
  }
  if (!base) return '';
  for (const path of candidates) {
    try {
      const response = await pluginFetch(`${base}${path}`, { method: 'GET' });
      if (!response.ok) continue;
      const body = await response.text();
      if (body.trim().length > README_MIN) return body.slice(0, PAGE_TEXT_LIMIT);
    } catch {
      // Unreachable: try the next.
    }
  }
  return '';
}
