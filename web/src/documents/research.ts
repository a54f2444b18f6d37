// Research briefings: what the user knows about a subject (themselves, someone they will meet, an
// interview, any topic), up to four fetched pages and targeted web searches, written up by the AI
// as a markdown briefing and stored in the document memory. Jobs run in the background of the page
// that started them.
import { errorText } from '../bridge';
import { fetchAIResponse } from '../ai';
import { toast } from '../ui';
import { ingestTextDocument, RESEARCH_PREFIX } from './ingest';
import { getServiceSettings } from './services';
import { firecrawlScrape, firecrawlSearch, type WebResult } from './web';

export type ResearchSubject = 'myself' | 'person' | 'interview' | 'other';

export interface ResearchInput {
  subject: ResearchSubject;
  name: string;
  role?: string;
  company?: string;
  relationship?: string;
  stage?: string;
  seniority?: string;
  experience?: string;
  strengths?: string;
  goal?: string;
  notes?: string;
  pastedText?: string;
  urls: string[];
}

export const SUBJECT_LABELS: Record<ResearchSubject, string> = {
  myself: 'About me',
  person: 'Person briefing',
  interview: 'Interview prep',
  other: 'Research notes',
};

export const RELATIONSHIP_CHOICES = ['Interviewer', 'Hiring manager', 'Recruiter', 'Peer / panel', 'Customer / prospect', 'Other'];
export const STAGE_CHOICES = ['Recruiter screen', 'Hiring manager', 'Technical / coding', 'System design', 'Behavioral', 'Onsite / loop', 'Final / exec'];

export const RESEARCH_CHANGED_EVENT = 'file-research-changed';
export const RESEARCH_DONE_EVENT = 'file-research-done';

export const NOT_ENOUGH_TO_RESEARCH = 'Not enough to research yet. Add a name + company/role, paste a profile or JD, or include crawlable links.';

const MAX_URLS = 4;
const SEARCH_LIMIT = 5;
const RESULTS_PER_BLOCK = 6;
const RESULT_TEXT_LIMIT = 3500;
const PAGE_TEXT_LIMIT = 12000;
const RAW_BRIEF_MIN = 60;
const POLISH_INPUT_LIMIT = 28000;
const POLISH_MIN = 80;
const POLISH_MAX_TOKENS = 3200;
const TOAST_TEXT_LIMIT = 160;

// --- the pure parts ---------------------------------------------------------------------------

function clean(v: string | undefined): string {
  return (v ?? '').replace(/\s+/g, ' ').trim();
}

function join(...parts: Array<string | undefined>): string {
  return parts
    .map((p) => clean(p))
    .filter((p) => p !== '')
    .join(' ');
}

export function isLinkedInUrl(url: string): boolean {
  try {
    const host = new URL(url.trim()).hostname.toLowerCase();
    return host === 'linkedin.com' || host.endsWith('.linkedin.com');
  } catch {
    return false;
  }
}

export function isUsableLink(url: string): boolean {
  const u = url.trim();
  return /^https?:\/\//.test(u) && !isLinkedInUrl(u);
}

// The links a job fetches: trimmed web addresses, LinkedIn left out, at most four.
export function fetchableUrls(urls: readonly string[]): string[] {
  return urls
    .map((u) => u.trim())
    .filter(isUsableLink)
    .slice(0, MAX_URLS);
}

// Search operators that keep a query to employee-review and pay sites.
export function reviewSiteOperators(sites: readonly string[], count: number): string {
  const chosen = sites.slice(0, count).map((s) => `site:${s}`);
  return chosen.length > 0 ? `(${chosen.join(' OR ')})` : '';
}

// At most four search queries for the subject. Blank fields are left out and white space is
// collapsed, so a missing seniority never leaves a double blank in a query.
export function buildFileResearchQueries(input: ResearchInput, reviewSites: readonly string[] = []): string[] {
  const name = clean(input.name);
  const company = clean(input.company);
  const role = clean(input.role);
  const rs = join(input.seniority, input.role);
  const stage = clean(input.stage);
  const ops3 = reviewSiteOperators(reviewSites, 3);
  const ops2 = reviewSiteOperators(reviewSites, 2);
  const q: string[] = [];
  switch (input.subject) {
    case 'myself': {
      if (company && rs) {
        q.push(join(company, rs, 'interview process what to expect culture'));
        q.push(join(company, rs, 'interview questions', ops3));
      } else if (company) {
        q.push(join(company, 'company overview products culture interview process'));
      } else if (rs) {
        q.push(join(rs, 'interview questions what to expect'));
      }
      const lower = name.toLowerCase();
      if (name && lower !== 'myself' && lower !== 'my background') q.push(join(`"${name}"`, company || rs));
      break;
    }
    case 'person': {
      if (name) {
        q.push(join(`"${name}"`, company, role));
        q.push(join(`"${name}"`, company, 'interview OR speaker OR bio OR profile'));
      }
      if (company) {
        q.push(join(company, 'company overview products leadership culture'));
        if (role) q.push(join(company, role, 'interview process hiring'));
      }
      break;
    }
    case 'interview': {
      if (company) {
        q.push(join(company, 'company overview products culture funding interview process'));
        q.push(join(company, rs || 'interview', 'interview process stages loop what to expect'));
        q.push(join(company, rs || 'software', 'interview questions', ops3));
        q.push(join(company, rs, 'interview questions', stage || 'behavioral system design coding'));
      } else if (rs) {
        q.push(join(rs, 'interview process what to expect'));
        q.push(join(rs, 'interview questions', ops2));
      }
      break;
    }
    case 'other': {
      const base = join(input.name, input.company, input.role);
      if (base) {
        q.push(join(base, (input.goal ?? '').trim().slice(0, 80)));
        q.push(join(base, 'overview background'));
      }
      break;
    }
  }
  return q.filter((s) => s !== '').slice(0, 4);
}

const POLISH_TAIL =
  "Write clean Markdown for a rich-text editor: # / ## headings, short paragraphs, - bullet lists. Keep concrete facts, names, companies, dates, links, and quotes. Drop nav chrome and duplicates. Do NOT invent facts. If research is thin, say what's unknown. Reply with only the markdown briefing (no wrapping code fences).";

const POLISH_HEADS: Record<ResearchSubject, { opening: string; headings: string[]; last?: string }> = {
  myself: {
    opening: "You build a personal interview-prep briefing the user's AI copilot will use during live interviews and practice. Sections (use these headings):",
    headings: [
      '## Snapshot',
      '## Experience & strengths',
      '## Stories & talking points',
      '## Target role / company signals',
      '## Gaps & how to handle them',
      '## Sources',
    ],
    last: 'Pull STAR-ready themes from resume/LinkedIn paste. Map strengths to the target role when known.',
  },
  person: {
    opening:
      'You build a briefing about someone the user will meet (interviewer, hiring manager, recruiter, customer). The AI copilot will use this mid-conversation. Sections:',
    headings: [
      '## Who they are',
      '## Role & company context',
      '## Background & interests',
      '## Likely interview focus',
      '## Rapport & talking points',
      '## Questions to ask them',
      '## Sources',
    ],
    last: 'Emphasize what helps the user answer well and connect, not gossip.',
  },
  interview: {
    opening: 'You build an interview / company prep briefing for a live AI interview copilot and practice mode. Sections:',
    headings: ['## Company snapshot', '## Role & what they look for', '## Interview process & stages', '## Common questions & themes', '## How to prepare', '## Sources'],
    last: 'Ground questions and process notes in research (Blind/Glassdoor/web) and the job description when provided.',
  },
  other: {
    opening: 'You build a clear research briefing for an AI meeting/interview assistant. Sections:',
    headings: ['## Overview', '## Key facts', '## Why it matters', '## Talking points', '## Sources'],
  },
};

export function polishSystemPrompt(subject: ResearchSubject): string {
  const head = POLISH_HEADS[subject] ?? POLISH_HEADS.other;
  const last = head.last ? `${head.last} ` : '';
  return `${head.opening}\n${head.headings.join('\n')}\n${last}${POLISH_TAIL}`;
}

const BLOCK_TITLES: Record<ResearchSubject, string[]> = {
  interview: ['Company & role web research', 'Interview process research', 'Interview question research', 'Additional research'],
  person: ['Person web research', 'Background & mentions', 'Company context', 'Hiring / interview context'],
  myself: ['Target company / role research', 'Interview questions research', 'Additional research', 'Additional research'],
  other: ['Web research', 'Background research', 'Additional research', 'Additional research'],
};

export function searchBlock(subject: ResearchSubject, index: number, results: readonly WebResult[]): string {
  if (results.length === 0) return '';
  const title = BLOCK_TITLES[subject][index] ?? `Web research ${index + 1}`;
  const entries = results.slice(0, RESULTS_PER_BLOCK).map((r) => {
    const body = (r.markdown || r.description).trim().slice(0, RESULT_TEXT_LIMIT);
    return `### ${r.title || r.url}\nSource: ${r.url}\n\n${body}`;
  });
  return `## ${title}\n\n${entries.join('\n\n')}`;
}

const PASTE_HEADINGS: Record<ResearchSubject, string> = {
  interview: '## Job description / pasted materials',
  myself: '## Resume / LinkedIn / pasted profile',
  person: '## Pasted profile / notes',
  other: '## Pasted profile / notes',
};

export function buildRawBrief(input: ResearchInput, pages: ReadonlyArray<{ url: string; text: string }>, blocks: readonly string[]): string {
  const parts: string[] = [`# ${SUBJECT_LABELS[input.subject]}: ${input.name.trim() || 'Untitled'}`];
  const details: Array<[string, string | undefined]> = [
    ['Role', input.role],
    ['Seniority', input.seniority],
    ['Company', input.company],
    ['Relationship', input.relationship],
    ['Stage / focus', input.stage],
    ['Experience', input.experience],
    ['Strengths / domains', input.strengths],
  ];
  const lines = details.filter(([, v]) => (v ?? '').trim() !== '').map(([k, v]) => `- **${k}:** ${(v ?? '').trim()}`);
  if (lines.length > 0) parts.push(lines.join('\n'));
  if ((input.goal ?? '').trim()) parts.push(`## What to use this for\n\n${input.goal!.trim()}`);
  if ((input.notes ?? '').trim()) parts.push(`## Notes\n\n${input.notes!.trim()}`);
  if ((input.pastedText ?? '').trim()) parts.push(`${PASTE_HEADINGS[input.subject]}\n\n${input.pastedText!.trim()}`);
  for (const page of pages) {
    const text = page.text.trim();
    if (text) parts.push(`## From ${page.url}\n\n${text.slice(0, PAGE_TEXT_LIMIT)}`);
  }
  parts.push(...blocks.filter((b) => b.trim() !== ''));
  return parts.join('\n\n').trim();
}

export function polishUserMessage(input: ResearchInput, rawBrief: string): string {
  const lines = [`Subject type: ${input.subject}`, `Name/label: ${input.name}`];
  const optional: Array<[string, string | undefined]> = [
    ['Role', input.role],
    ['Company', input.company],
    ['Relationship', input.relationship],
    ['Stage', input.stage],
    ['User goal', input.goal],
  ];
  for (const [k, v] of optional) if ((v ?? '').trim()) lines.push(`${k}: ${v!.trim()}`);
  return [...lines, '', 'Raw research (answers + paste + crawled pages + web search):', '"""', rawBrief.slice(0, POLISH_INPUT_LIMIT), '"""'].join('\n');
}

// The briefing from the writer's answer: its wrapping fence removed; an answer of 80 characters
// or less is no briefing, and the raw research stands instead.
export function briefFromAnswer(answer: string, rawBrief: string): string {
  const text = answer
    .trim()
    .replace(/^```(?:markdown|md)?[ \t]*(?:\n|$)/i, '')
    .replace(/\n?```\s*$/, '')
    .trim();
  return text.length > POLISH_MIN ? text : rawBrief;
}

export interface Sufficiency {
  ok: boolean;
  message: string;
}

const MISSING: Record<ResearchSubject, string> = {
  myself: 'Add your name with target role/company, paste a resume/LinkedIn, or add links.',
  person: 'Add their name plus company, a pasted profile, or a link.',
  interview: 'Add company + role, paste a JD, or include at least one link.',
  other: 'Add notes, paste material, or at least one crawlable link.',
};

const len = (v: string | undefined) => (v ?? '').trim().length;

export function researchSufficiency(input: ResearchInput): Sufficiency {
  const shared = len(input.pastedText) >= 40 || input.urls.some(isUsableLink);
  let ok = shared;
  if (!ok) {
    switch (input.subject) {
      case 'myself':
        ok = (len(input.name) >= 2 && (len(input.company) >= 2 || len(input.role) >= 2)) || len(input.strengths) >= 10 || len(input.experience) >= 10;
        break;
      case 'person':
        ok = len(input.name) >= 2 && len(input.company) >= 2;
        break;
      case 'interview':
        ok = len(input.company) >= 2 && len(input.role) >= 2;
        break;
      case 'other':
        ok = len(input.name) >= 2 && (len(input.goal) >= 10 || len(input.notes) >= 20);
        break;
    }
  }
  return { ok, message: ok ? '' : MISSING[input.subject] };
}

// The name a job runs under when the field was left blank.
export function researchName(input: ResearchInput): string {
  const name = input.name.trim();
  if (name) return name;
  if (input.subject === 'myself') return 'My background';
  if (input.subject === 'interview') return [input.company?.trim(), input.role?.trim()].filter(Boolean).join(' · ') || 'Interview prep';
  return 'Untitled';
}

export function researchLabel(input: ResearchInput): string {
  return `${SUBJECT_LABELS[input.subject]} · ${input.name.trim() || 'Research'}`;
}

export function newResearchSource(now: number = Date.now()): string {
  return `${RESEARCH_PREFIX}${now.toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
}

// --- running jobs -----------------------------------------------------------------------------

let running = 0;
const listeners = new Set<(count: number) => void>();

function dispatch(name: string, detail: unknown): void {
  try {
    window.dispatchEvent(new CustomEvent(name, { detail }));
  } catch {
    // No window to tell.
  }
}

function notify(): void {
  for (const l of [...listeners]) {
    try {
      l(running);
    } catch (reason) {
      console.warn('file research: listener failed:', reason);
    }
  }
  dispatch(RESEARCH_CHANGED_EVENT, { count: running });
}

export function getActiveFileResearchCount(): number {
  return running;
}

export function subscribeFileResearch(listener: (count: number) => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

// The writer of the briefing: a stream of text pieces (tests hand in their own).
export type BriefWriter = (request: { systemPrompt: string; userMessage: string }) => AsyncIterable<string>;

const writeWithAI: BriefWriter = ({ systemPrompt, userMessage }) => fetchAIResponse({ systemPrompt, userMessage, structured: true, maxTokens: POLISH_MAX_TOKENS });

export interface ResearchOutcome {
  source: string;
  label: string;
  error?: string;
}

// One job from start to end; never throws.
export async function runFileResearch(input: ResearchInput, writer: BriefWriter = writeWithAI): Promise<ResearchOutcome> {
  const source = newResearchSource();
  const label = researchLabel(input);
  running += 1;
  notify();
  try {
    const urls = fetchableUrls(input.urls);
    const pages: Array<{ url: string; text: string }> = [];
    for (const url of urls) pages.push({ url, text: await firecrawlScrape(url, { simple: true }) });

    const reviewSites = await getServiceSettings().then(
      (s) => s.reviewSites,
      () => [] as string[],
    );
    const blocks: string[] = [];
    const queries = buildFileResearchQueries(input, reviewSites);
    for (let i = 0; i < queries.length; i++) {
      const results = await firecrawlSearch(queries[i]!, SEARCH_LIMIT, { scrape: true, excludeUrls: urls });
      const block = searchBlock(input.subject, i, results);
      if (block) blocks.push(block);
    }

    const raw = buildRawBrief(input, pages, blocks);
    if (raw.length < RAW_BRIEF_MIN) throw new Error(NOT_ENOUGH_TO_RESEARCH);

    let brief = raw;
    try {
      let answer = '';
      for await (const piece of writer({ systemPrompt: polishSystemPrompt(input.subject), userMessage: polishUserMessage(input, raw) })) answer += piece;
      brief = briefFromAnswer(answer, raw);
    } catch (reason) {
      console.warn('File research polish failed:', reason);
    }

    const stored = await ingestTextDocument({ source, label, text: brief });
    if (stored.error) throw new Error(stored.error);
    toast('Research ready', { description: `“${label}” is in Files. Open it to review what was gathered.` });
    dispatch(RESEARCH_DONE_EVENT, { source, label });
    return { source, label };
  } catch (reason) {
    const message = errorText(reason);
    console.warn('File research failed:', reason);
    toast('Research failed', { description: message.slice(0, TOAST_TEXT_LIMIT), variant: 'error' });
    return { source, label, error: message };
  } finally {
    running = Math.max(0, running - 1);
    notify();
  }
}

// Starts a job and returns at once.
export function runFileResearchInBackground({ input }: { input: ResearchInput }, writer?: BriefWriter): Promise<ResearchOutcome> {
  return runFileResearch(input, writer);
}
