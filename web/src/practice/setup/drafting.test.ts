// @vitest-environment jsdom
// Drafts from the model: normalising, the description and guided calls, the job-posting
// research with its guesses and notes, the refinement assistant and the background job.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AIRequestOptions } from '../../ai';
import type { WebResult } from '../../documents';
import { TOAST_EVENT, type ToastRecord } from '../../ui';
import { assistInterviewQuestions } from './assist';
import {
  CURATION_CHANGED_EVENT,
  CURATION_DONE_EVENT,
  appendResearchBrief,
  getActiveCurationCount,
  runInterviewCurationInBackground,
  subscribeCuration,
} from './curation';
import {
  NO_NEXT_QUESTION,
  NO_USABLE_DRAFT,
  UNCLEAR_REPLY,
  continueGuidedInterviewDraft,
  generateInterviewDraftFromDescription,
  guidedUserMessage,
  normalizeGeneratedDraft,
} from './drafting';
import { NEEDS_FIRECRAWL, NOT_ENOUGH_INPUT, clampQuestionCount, generateInterviewDraftFromJobPosting, guessCompany, guessRole, type ResearchTools } from './jobPosting';

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

function stream(replies: string[], seen: AIRequestOptions[] = []) {
  return async function* (options: AIRequestOptions) {
    seen.push(options);
    yield replies.shift() ?? '';
  };
}

describe('normalising a drafted template', () => {
  it('fills defaults and gives every prepared question a category', () => {
    expect(
      normalizeGeneratedDraft({
        title: ' ',
        category: 'sales',
        voice: 'ballad',
        difficulty: 'EXTREME',
        customQuestions: [' a ', '', 'b', 'c'],
        customQuestionCategories: ['coding', 'System Design'],
        focusAreas: [' x ', 3],
        notes: ' n ',
        productContext: 'kept out',
      }),
    ).toEqual({
      id: '',
      title: 'Untitled practice',
      category: 'general',
      mode: 'job_interview',
      roleLevel: 'General role',
      focusAreas: ['x'],
      difficulty: 'medium',
      voice: 'echo',
      notes: 'n',
      productContext: '',
      customQuestions: ['a', 'b', 'c'],
      customQuestionCategories: ['coding', 'system_design', 'behavioral'],
      answerMode: 'spoken',
    });
  });

  it.each([
    [
      'all system design, whatever the focus says',
      { customQuestions: ['a', 'b'], customQuestionCategories: ['system_design', 'system_design'], focusAreas: ['coding'] },
      'system_design',
    ],
    ['all coding', { customQuestions: ['a'], customQuestionCategories: ['coding'] }, 'coding'],
    ['mixed kinds', { customQuestions: ['a', 'b'], customQuestionCategories: ['coding', 'technical'] }, 'spoken'],
    ['no questions and a design focus', { focusAreas: ['System design'] }, 'system_design'],
  ])('answer mode from %s', (_case, raw, mode) => {
    expect(normalizeGeneratedDraft(raw).answerMode).toBe(mode);
  });

  it('keeps at most 20 questions', () => {
    expect(normalizeGeneratedDraft({ customQuestions: Array.from({ length: 25 }, (_, i) => `q${i}`) }).customQuestions).toHaveLength(20);
  });
});

describe('drafting calls', () => {
  it('drafts from a description without retrieval, and fails on an unusable reply', async () => {
    const seen: AIRequestOptions[] = [];
    const draft = await generateInterviewDraftFromDescription({
      description: '  PM at a fintech  ',
      stream: stream(['{"title":"PM","customQuestions":["Why?"]}'], seen),
    });
    expect(draft).toMatchObject({ title: 'PM', customQuestions: ['Why?'], customQuestionCategories: ['behavioral'] });
    expect(seen[0]).toMatchObject({ userMessage: 'Build a practice type from this description:\n\nPM at a fintech', useWeb: false });
    expect(seen[0]!.retrieve).toBeUndefined();
    await expect(generateInterviewDraftFromDescription({ description: 'x', stream: stream(['no json']) })).rejects.toThrow(NO_USABLE_DRAFT);
  });

  it('asks the next guided question or returns the draft', async () => {
    expect(guidedUserMessage([])).toBe('Start the guided setup. Ask your first question.');
    expect(
      guidedUserMessage([
        { role: 'assistant', content: 'Role?' },
        { role: 'user', content: 'PM' },
      ]),
    ).toBe('Conversation so far:\nCoach: Role?\nUser: PM\n\nContinue. Ask the next question OR return the finished template.');
    expect(await continueGuidedInterviewDraft({ history: [], stream: stream(['{"status":"ask","question":" Which company? "}']) })).toEqual({
      kind: 'question',
      question: 'Which company?',
    });
    const done = await continueGuidedInterviewDraft({ history: [], stream: stream(['{"status":"done","template":{"title":"T","customQuestions":["q"]}}']) });
    expect(done).toMatchObject({ kind: 'draft', draft: { title: 'T' } });
    await expect(continueGuidedInterviewDraft({ history: [], stream: stream(['nothing']) })).rejects.toThrow(UNCLEAR_REPLY);
    await expect(continueGuidedInterviewDraft({ history: [], stream: stream(['{"status":"ask"}']) })).rejects.toThrow(NO_NEXT_QUESTION);
  });
});

function tools(overrides: Partial<ResearchTools> = {}, searches: Array<[string, number]> = []): ResearchTools {
  const result = (title: string, url: string): WebResult => ({ title, url, description: 'd', markdown: `page of ${title}` });
  return {
    canResearch: async () => true,
    scrape: async () => '',
    reviewSites: async () => ['glassdoor.com', 'teamblind.com'],
    search: async (query, limit) => {
      searches.push([query, limit]);
      if (query.includes('overview')) return [result('Acme home', 'https://acme.example'), result('Acme again', 'HTTPS://ACME.EXAMPLE')];
      if (query.includes('process')) return [];
      return [result(`Q for ${limit}`, `https://q.example/${searches.length}`)];
    },
    ...overrides,
  };
}

describe('a draft from a job posting', () => {
  it.each([
    [30, 16],
    [1, 4],
    [undefined, 8],
    [10.4, 10],
  ])('asks for %s questions as %i', (n, want) => {
    expect(clampQuestionCount(n)).toBe(want);
  });

  it.each([
    [{ companyName: ' Given ' }, '', 'Given'],
    [{ companyProfile: 'Company: Initech Corp. Makes software.' }, '', 'Initech Corp'],
    [{}, 'We are hiring engineers at Globex to build things.', 'Globex'],
    [{}, 'Join Umbrella Labs today', 'Umbrella Labs'],
    [{}, 'Hooli is hiring a PM', 'Hooli'],
    [{}, 'a lowercase posting with no name', null],
  ])('guesses the company from %j %j', (input, description, company) => {
    expect(guessCompany(input, description)).toBe(company);
  });

  it.each([
    [' Staff PM ', 'anything', 'Staff PM'],
    ['', 'Intro\nJob title: Senior Data Engineer | Remote\n', 'Senior Data Engineer'],
    ['', 'Backend Engineer\nWe build payments.', 'Backend Engineer'],
    ['', `${'x'.repeat(90)}\n`, 'the role'],
  ])('guesses the role from %j', (hint, description, role) => {
    expect(guessRole(hint, description)).toBe(role);
  });

  it('refuses without research access or with too little to go on', async () => {
    await expect(generateInterviewDraftFromJobPosting({ input: { jobDescription: 'x'.repeat(100) }, tools: tools({ canResearch: async () => false }) })).rejects.toThrow(
      NEEDS_FIRECRAWL,
    );
    await expect(generateInterviewDraftFromJobPosting({ input: { jobDescription: 'too short' }, tools: tools() })).rejects.toThrow(NOT_ENOUGH_INPUT);
  });

  it('researches, notes what it found, and writes the brief with its sources', async () => {
    const searches: Array<[string, number]> = [];
    const seen: AIRequestOptions[] = [];
    const progress: string[] = [];
    const reply = JSON.stringify({ title: 'PM at Acme', customQuestions: ['Why Acme?'], researchBrief: ' **Company snapshot** ... ' });
    const out = await generateInterviewDraftFromJobPosting({
      input: { jobUrl: 'https://jobs.example/1', companyName: 'Acme', roleHint: 'PM', seniority: 'Senior', questionCount: 30 },
      onProgress: (p) => progress.push(p),
      tools: tools({ scrape: async () => 'The posting text, long enough to count.', stream: stream([reply], seen) }, searches),
    });
    expect(progress).toEqual(['Reading the job posting…', 'Researching the company & interview process…', 'Building your research brief & questions…']);
    expect(searches).toEqual([
      ['Acme company overview products culture funding interview process', 5],
      ['Acme PM interview process stages loop what to expect', 4],
      ['Acme Senior PM interview questions (site:glassdoor.com OR site:teamblind.com)', 4],
      ['Acme Senior PM interview questions behavioral system design coding', 4],
      ['Senior PM interview questions what to expect', 4],
    ]);
    expect(out.researchNotes).toEqual([
      'Job posting: fetched from the URL',
      'Company research: 1 sources',
      'Interview process: limited results',
      'Question research: 3 sources (Blind / Glassdoor / web)',
    ]);
    expect(out.draft.title).toBe('PM at Acme');
    expect(out.researchBrief).toBe(
      '**Company snapshot** ...\n\n**Sources**\n- [Acme home](https://acme.example)\n- [Q for 4](https://q.example/3)\n- [Q for 4](https://q.example/4)\n- [Q for 4](https://q.example/5)',
    );
    const message = seen[0]!.userMessage;
    expect(message).toContain('COMPANY NAME (if known): Acme\nROLE: PM\nSENIORITY: Senior\n');
    expect(message).toContain('JOB DESCRIPTION:\n"""\nThe posting text, long enough to count.\n"""');
    expect(message).toContain('INTERVIEW PROCESS RESEARCH:\n(no results)');
    expect(message).toContain('COMPANY WEB RESEARCH:\n[1] Acme home (https://acme.example)\npage of Acme home');
    expect(message.endsWith('Build the practice template + research brief JSON now.')).toBe(true);
    expect(seen[0]!.systemPrompt).toContain('Write exactly 16 questions.');
    expect(seen[0]!.retrieve).toBeUndefined();
  });

  it('stops before the searches when aborted', async () => {
    const searches: Array<[string, number]> = [];
    const controller = new AbortController();
    controller.abort();
    await expect(generateInterviewDraftFromJobPosting({ input: { companyName: 'Acme' }, signal: controller.signal, tools: tools({}, searches) })).rejects.toThrow();
    expect(searches).toEqual([]);
  });
});

describe('the refinement assistant', () => {
  const current = [{ question: 'Old?', category: 'behavioral' as const }];

  it('keeps the list and says so when the reply has no question list', async () => {
    expect(await assistInterviewQuestions({ instruction: 'tweak', current, tools: { scrape: async () => '', search: async () => [], stream: stream(['{}']) } })).toEqual({
      questions: current,
      summary: 'Updated your questions.',
      researchNote: '',
    });
  });

  it('crawls up to two links in the instruction and grounds the list in them', async () => {
    const scraped: string[] = [];
    const seen: AIRequestOptions[] = [];
    const result = await assistInterviewQuestions({
      instruction: 'Use https://a.example/x) and https://b.example/y and https://c.example/z',
      current: [],
      role: 'PM',
      company: 'Acme',
      tools: {
        scrape: async (url) => {
          scraped.push(url);
          return url.includes('a.example') ? 'Page A' : '';
        },
        search: async () => [],
        stream: stream(['{"questions":[{"question":" New? ","category":"System Design"},{"question":""}]}'], seen),
      },
    });
    expect(scraped).toEqual(['https://a.example/x', 'https://b.example/y']);
    expect(result).toEqual({ questions: [{ question: 'New?', category: 'system_design' }], summary: 'Now 1 questions.', researchNote: 'Crawled 2 links' });
    expect(seen[0]!.userMessage).toContain('ROLE: PM\nCOMPANY: Acme\nCURRENT QUESTIONS (0):\n(none yet)\n\nINSTRUCTION:\n');
    expect(seen[0]!.userMessage).toContain('RESEARCH CONTEXT:\n"""\n# https://a.example/x\nPage A\n"""');
  });

  it('searches the web for research words only', async () => {
    const queries: string[] = [];
    const t = {
      scrape: async () => '',
      search: async (q: string) => {
        queries.push(q);
        return [{ title: 'R', url: 'https://r.example', description: 'd', markdown: '' }];
      },
      stream: stream(['{}', '{}']),
    };
    const found = await assistInterviewQuestions({ instruction: 'find  real ones', current, role: 'PM', tools: t });
    expect(found.researchNote).toBe('Found 1 web source');
    await assistInterviewQuestions({ instruction: 'make them researchy', current, tools: t });
    expect(queries).toEqual(['PM interview questions find real ones']);
  });
});

describe('background curation', () => {
  it('saves the researched interview with its brief, says so and counts running jobs', async () => {
    const toasts: ToastRecord[] = [];
    const done: unknown[] = [];
    const changes: number[] = [];
    window.addEventListener(TOAST_EVENT, (e) => toasts.push((e as CustomEvent<ToastRecord>).detail));
    window.addEventListener(CURATION_DONE_EVENT, (e) => done.push((e as CustomEvent).detail));
    window.addEventListener(CURATION_CHANGED_EVENT, () => changes.push(getActiveCurationCount()));
    const seen: number[] = [];
    const stop = subscribeCuration((n) => seen.push(n));
    subscribeCuration(() => {
      throw new Error('a broken listener');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const reply = JSON.stringify({ title: 'PM at Acme', notes: 'Be kind.', researchBrief: 'Brief.' });
    const job = runInterviewCurationInBackground({ input: { companyName: 'Acme' }, tools: tools({ stream: stream([reply]) }) });
    expect(getActiveCurationCount()).toBe(1);
    await job;
    stop();
    expect(seen).toEqual([1, 0]);
    expect(changes).toEqual([1, 0]);
    const stored = JSON.parse(localStorage.getItem('interview_templates_v1')!);
    expect(stored[0]).toMatchObject({
      title: 'PM at Acme',
      notes: expect.stringMatching(/^Be kind\.\n\n---\n\n### Research brief\n\nBrief\.\n\n\*\*Sources\*\*\n- \[Acme home\]\(https:\/\/acme\.example\)\n/),
    });
    expect(done).toEqual([{ id: stored[0].id, title: 'PM at Acme' }]);
    expect(toasts.map((t) => [t.title, t.description])).toEqual([['Interview ready', '“PM at Acme”: research done. Find it under Personalized.']]);

    await runInterviewCurationInBackground({ input: { companyName: 'Acme' }, tools: tools({ canResearch: async () => false }) });
    expect(toasts[1]).toMatchObject({ title: 'Interview research failed', description: NEEDS_FIRECRAWL.slice(0, 140), variant: 'error' });
    expect(getActiveCurationCount()).toBe(0);
    expect(appendResearchBrief('', 'B')).toBe('---\n\n### Research brief\n\nB');
  });
});
