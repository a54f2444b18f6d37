// An interview drafted from a job posting with web research: the posting fetched, the company,
// its interview process and real reported questions searched, and one model call that writes the
// practice template and a research brief.
import { isManagedModeEnabled } from '../../backend';
import { keychain } from '../../bridge';
import { parseJsonFromLLM } from '../../ai';
import { STORAGE_KEYS } from '../../data';
import { firecrawlScrape, firecrawlSearch, getServiceSettings, reviewSiteOperators, type WebResult } from '../../documents';
import { isRecord, runPracticeAI, textOf, throwIfAborted, type AIStream } from '../base/ai';
import type { InterviewTemplate } from '../templates/templates';
import { CATEGORY_RULES, NO_USABLE_DRAFT, TEMPLATE_JSON_SHAPE, normalizeGeneratedDraft } from './drafting';

export const NEEDS_FIRECRAWL = 'Web research needs Firecrawl. Add a key in Settings › Memory, or use managed mode.';
export const NOT_ENOUGH_INPUT = 'Add a job posting URL, paste the description, or at least a company + role so research has something to work with.';

export interface JobPostingInput {
  jobDescription?: string;
  jobUrl?: string;
  companyProfile?: string;
  companyName?: string;
  roleHint?: string;
  seniority?: string;
  stageFocus?: string;
  questionCount?: number;
}

export interface JobPostingDraft {
  draft: InterviewTemplate;
  researchNotes: string[];
  researchBrief: string;
}

// What the research reaches; tests hand in their own.
export interface ResearchTools {
  canResearch(): Promise<boolean>;
  scrape(url: string): Promise<string>;
  search(query: string, limit: number): Promise<WebResult[]>;
  reviewSites(): Promise<string[]>;
  stream?: AIStream;
}

export const webResearch: ResearchTools = {
  async canResearch() {
    if (isManagedModeEnabled()) return true;
    try {
      return ((await keychain.get(STORAGE_KEYS.FIRECRAWL_API_KEY)) ?? '').trim() !== '';
    } catch {
      return false;
    }
  },
  scrape: (url) => firecrawlScrape(url),
  search: (query, limit) => firecrawlSearch(query, limit),
  async reviewSites() {
    try {
      return (await getServiceSettings()).reviewSites;
    } catch {
      return [];
    }
  },
};

const MAX_DESCRIPTION = 12000;
const PROMPT_DESCRIPTION = 8000;
const PROMPT_PROFILE = 4000;
const RESULT_TEXT = 1200;
const MIN_DESCRIPTION = 40;

export function clampQuestionCount(n: number | undefined): number {
  const v = typeof n === 'number' && Number.isFinite(n) ? Math.round(n) : 8;
  return Math.min(16, Math.max(4, v));
}

const NAME = String.raw`[A-Z][\w&'.-]*(?:\s+[A-Z][\w&'.-]*){0,3}`;

function fits(name: string | undefined): string | null {
  const n = (name ?? '').trim().replace(/[.,]+$/, '');
  return n.length >= 2 && n.length <= 41 ? n : null;
}

export function guessCompany(input: Pick<JobPostingInput, 'companyName' | 'companyProfile'>, description: string): string | null {
  const given = (input.companyName ?? '').trim();
  if (given) return given;
  const profileLine = /^\s*(?:company|about)\s*[:-]\s*([^.\n]+)/im.exec(input.companyProfile ?? '');
  if (profileLine) {
    const name = profileLine[1]!.trim().slice(0, 80);
    if (name) return name;
  }
  const after = new RegExp(String.raw`(?:\b(?:[Jj]oining|[Jj]oin|at)\s+|@\s*)(${NAME})`).exec(description);
  const afterName = fits(after?.[1]);
  if (afterName) return afterName;
  const before = new RegExp(String.raw`(${NAME})\s+is\s+(?:hiring|looking)`).exec(description);
  return fits(before?.[1]);
}

export function guessRole(roleHint: string | undefined, description: string): string {
  const hint = (roleHint ?? '').trim();
  if (hint) return hint;
  const line = /^\s*(?:job title|title|role|position)\s*[:-]\s*([^.\n|]+)/im.exec(description);
  if (line) {
    const role = line[1]!.trim().slice(0, 80);
    if (role) return role;
  }
  const first = description
    .split('\n')
    .map((l) => l.trim())
    .find((l) => l.length > 3);
  if (first && first.length < 80) return first;
  return 'the role';
}

function dedupe(results: readonly WebResult[], max: number): WebResult[] {
  const seen = new Set<string>();
  const out: WebResult[] = [];
  for (const r of results) {
    const key = (r.url || r.title).toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(r);
    if (out.length === max) break;
  }
  return out;
}

export function researchBlock(label: string, results: readonly WebResult[]): string {
  if (results.length === 0) return `${label}:\n(no results)`;
  const entries = results.map((r, i) => {
    const body = (r.markdown || r.description).replace(/\s+/g, ' ').trim().slice(0, RESULT_TEXT);
    return `[${i + 1}] ${r.title} (${r.url})\n${body}`;
  });
  return `${label}:\n${entries.join('\n\n')}`;
}

const quoted = (text: string) => `"""\n${text}\n"""`;

export function jobPostingSystemPrompt(count: number, seniority: string, stage: string): string {
  const target = [seniority && `Target seniority: ${seniority}.`, stage && `Stage focus: ${stage}.`].filter(Boolean).join(' ');
  return `You design a realistic practice interview (mode "job_interview") and a research brief from a job posting and web research.
- The job description is the primary source. Company and interview-process research personalise the notes and the brief. Question research inspires realistic questions: adapt them, never copy paywalled text verbatim.${target ? `\n- ${target} Match them.` : ''}
- When research is thin, write strong questions for the role from the job description.
- Title the practice like "<Role> at <Company>" when the company is known. Put a short briefing on the company in the notes. Write exactly ${count} questions. Leave productContext empty.
Return ONLY a JSON object, no fences and no prose, of this shape:
${TEMPLATE_JSON_SHAPE.replace(/\n}$/, ',\n  "researchBrief": "markdown with the sections **Company snapshot**, **Interview process & stages**, **What they look for**, **Common questions & themes**"\n}')}

${CATEGORY_RULES}`;
}

export async function generateInterviewDraftFromJobPosting({
  input,
  onProgress,
  signal,
  tools = webResearch,
}: {
  input: JobPostingInput;
  onProgress?: (step: string) => void;
  signal?: AbortSignal;
  tools?: ResearchTools;
}): Promise<JobPostingDraft> {
  if (!(await tools.canResearch())) throw new Error(NEEDS_FIRECRAWL);
  const notes: string[] = [];
  let description = (input.jobDescription ?? '').trim();
  const url = (input.jobUrl ?? '').trim();
  if (url) {
    onProgress?.('Reading the job posting…');
    const page = (await tools.scrape(url)).trim();
    if (page) {
      description = (description ? `${description}\n\n${page}` : page).slice(0, MAX_DESCRIPTION);
      notes.push('Job posting: fetched from the URL');
    } else {
      notes.push('Job posting: couldn’t fetch the URL, using other info');
    }
  }
  const givenCompany = (input.companyName ?? '').trim();
  if (description.length < MIN_DESCRIPTION && !givenCompany) throw new Error(NOT_ENOUGH_INPUT);
  const company = guessCompany(input, description);
  const role = guessRole(input.roleHint, description);
  const seniority = (input.seniority ?? '').trim();
  const stage = (input.stageFocus ?? '').trim();
  const roleLabel = seniority ? `${seniority} ${role}` : role;
  const count = clampQuestionCount(input.questionCount);

  throwIfAborted(signal);
  onProgress?.('Researching the company & interview process…');
  const sites = reviewSiteOperators(await tools.reviewSites(), 4);
  const join = (...parts: string[]) =>
    parts
      .map((p) => p.trim())
      .filter((p) => p !== '')
      .join(' ');
  const [overview, process, onSites, byStage, general] = await Promise.all([
    tools.search(company ? `${company} company overview products culture funding interview process` : `${description.slice(0, 120)} company about`, 5),
    tools.search(company ? `${company} ${role} interview process stages loop what to expect` : `${role} interview process stages what to expect`, 4),
    tools.search(join(company ?? '', roleLabel, 'interview questions', sites), 4),
    tools.search(
      company
        ? `${company} ${roleLabel} interview questions ${stage || 'behavioral system design coding'}`
        : `${roleLabel} interview questions ${stage || 'behavioral system design'}`,
      4,
    ),
    tools.search(`${roleLabel} interview questions what to expect`, 4),
  ]);
  const companyResults = dedupe(overview, 10);
  const processResults = dedupe(process, 10);
  const questionResults = dedupe([...onSites, ...byStage, ...general], 10);
  notes.push(companyResults.length > 0 ? `Company research: ${companyResults.length} sources` : 'Company research: limited public results');
  notes.push(processResults.length > 0 ? `Interview process: ${processResults.length} sources` : 'Interview process: limited results');
  notes.push(
    questionResults.length > 0
      ? `Question research: ${questionResults.length} sources (Blind / Glassdoor / web)`
      : 'Question research: limited results, drafting from the JD',
  );
  const sources = dedupe([...companyResults, ...processResults, ...questionResults], 8).map((r) => `- [${r.title}](${r.url})`);

  throwIfAborted(signal);
  onProgress?.('Building your research brief & questions…');
  const lines = [`COMPANY NAME (if known): ${company ?? '(unknown)'}`, `ROLE: ${role}`];
  if (seniority) lines.push(`SENIORITY: ${seniority}`);
  if (stage) lines.push(`STAGE / FOCUS: ${stage}`);
  lines.push('', 'JOB DESCRIPTION:', quoted(description.slice(0, PROMPT_DESCRIPTION)));
  const profile = (input.companyProfile ?? '').trim();
  if (profile) lines.push('', 'COMPANY PROFILE (user-provided):', quoted(profile.slice(0, PROMPT_PROFILE)));
  lines.push(
    '',
    researchBlock('COMPANY WEB RESEARCH', companyResults),
    '',
    researchBlock('INTERVIEW PROCESS RESEARCH', processResults),
    '',
    researchBlock('INTERVIEW QUESTION RESEARCH (Blind / Glassdoor / web)', questionResults),
    '',
    'Build the practice template + research brief JSON now.',
  );
  const reply = await runPracticeAI({
    systemPrompt: jobPostingSystemPrompt(count, seniority, stage),
    userMessage: lines.join('\n'),
    signal,
    stream: tools.stream,
  });
  const parsed = parseJsonFromLLM(reply);
  if (!isRecord(parsed)) throw new Error(NO_USABLE_DRAFT);
  const draft = normalizeGeneratedDraft(parsed);
  let brief = textOf(parsed.researchBrief);
  if (brief && sources.length > 0) brief = `${brief}\n\n**Sources**\n${sources.join('\n')}`;
  return { draft, researchNotes: notes, researchBrief: brief };
}
