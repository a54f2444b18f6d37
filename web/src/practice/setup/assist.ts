// The refinement assistant: rewrites an interview's question list on request, grounded in pages
// the instruction links to or in a web search when it asks for research.
import { parseJsonFromLLM } from '../../ai';
import { firecrawlScrape, firecrawlSearch, type WebResult } from '../../documents';
import { isRecord, runPracticeAI, textOf, type AIStream } from '../base/ai';
import { MAX_PREPARED_QUESTIONS, normalizeQuestionCategory, type QuestionCategory } from '../templates/templates';
import { CATEGORY_RULES } from './drafting';

export interface AssistQuestion {
  question: string;
  category: QuestionCategory;
}

export interface AssistResult {
  questions: AssistQuestion[];
  summary: string;
  researchNote: string;
}

export interface AssistTools {
  scrape(url: string): Promise<string>;
  search(query: string, limit: number): Promise<WebResult[]>;
  stream?: AIStream;
}

const webTools: AssistTools = { scrape: (url) => firecrawlScrape(url), search: (query, limit) => firecrawlSearch(query, limit) };

const MAX_URLS = 2;
const PAGE_CHARS = 4000;
const SEARCH_RESULTS = 5;
const SEARCH_QUERY_CHARS = 300;
const RESULT_CHARS = 900;
const CONTEXT_CHARS = 6000;

const RESEARCH_WORDS = /\b(online|web|internet|find|research|search|blind|glassdoor|levels|leetcode|real|reddit|source)\b/i;

export function instructionUrls(instruction: string): string[] {
  return (instruction.match(/https?:\/\/[^\s)]+/g) ?? []).slice(0, MAX_URLS);
}

export function wantsResearch(instruction: string): boolean {
  return RESEARCH_WORDS.test(instruction);
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export const ASSIST_SYSTEM_PROMPT = `You refine the question list of an interview practice session. Follow the user's instruction: add, edit, remove, reorder or recategorise questions. Return the FULL updated list, at most ${MAX_PREPARED_QUESTIONS} questions, keeping the good ones. Categorise every question by the rules below. When research context is given, ground new questions in it.
Return ONLY JSON: {"questions":[{"question":"...","category":"behavioral|technical|coding|system_design"}],"summary":"<one sentence>"}

${CATEGORY_RULES}`;

export async function assistInterviewQuestions({
  instruction,
  current,
  role,
  company,
  onProgress,
  signal,
  tools = webTools,
}: {
  instruction: string;
  current: readonly AssistQuestion[];
  role?: string;
  company?: string;
  onProgress?: (step: string) => void;
  signal?: AbortSignal;
  tools?: AssistTools;
}): Promise<AssistResult> {
  let context = '';
  let researchNote = '';
  const urls = instructionUrls(instruction);
  if (urls.length > 0) {
    onProgress?.(`Crawling ${plural(urls.length, 'link', 'links')}…`);
    const pages: string[] = [];
    for (const url of urls) {
      const page = (await tools.scrape(url)).trim();
      if (page) pages.push(`# ${url}\n${page.slice(0, PAGE_CHARS)}`);
    }
    context = pages.join('\n\n');
    researchNote = `Crawled ${plural(urls.length, 'link', 'links')}`;
  } else if (wantsResearch(instruction)) {
    onProgress?.('Searching the web…');
    const query = `${company ?? ''} ${role ?? ''} interview questions ${instruction}`.replace(/\s+/g, ' ').trim().slice(0, SEARCH_QUERY_CHARS);
    const results = await tools.search(query, SEARCH_RESULTS);
    context = results.map((r, i) => `[${i + 1}] ${r.title} (${r.url})\n${(r.markdown || r.description).slice(0, RESULT_CHARS)}`).join('\n\n');
    researchNote = `Found ${plural(results.length, 'web source', 'web sources')}`;
  }
  onProgress?.('Updating your questions…');
  const lines: string[] = [];
  if (role) lines.push(`ROLE: ${role}`);
  if (company) lines.push(`COMPANY: ${company}`);
  lines.push(`CURRENT QUESTIONS (${current.length}):`);
  if (current.length === 0) lines.push('(none yet)');
  else current.forEach((q, i) => lines.push(`${i + 1}. [${q.category}] ${q.question}`));
  lines.push('', 'INSTRUCTION:', instruction.trim());
  if (context) lines.push('', 'RESEARCH CONTEXT:', `"""\n${context.slice(0, CONTEXT_CHARS)}\n"""`);
  lines.push('', 'Return the updated JSON now.');
  const reply = await runPracticeAI({
    systemPrompt: ASSIST_SYSTEM_PROMPT,
    userMessage: lines.join('\n'),
    structured: true,
    signal,
    stream: tools.stream,
  });
  const parsed = parseJsonFromLLM(reply);
  const r = isRecord(parsed) ? parsed : {};
  let questions: AssistQuestion[] = current.map((q) => ({ ...q }));
  if (Array.isArray(r.questions)) {
    questions = r.questions
      .filter(isRecord)
      .map((q) => ({ question: textOf(q.question), category: normalizeQuestionCategory(q.category) }))
      .filter((q) => q.question !== '')
      .slice(0, MAX_PREPARED_QUESTIONS);
  }
  const summary = textOf(r.summary) || (questions.length === current.length ? 'Updated your questions.' : `Now ${questions.length} questions.`);
  return { questions, summary, researchNote };
}
