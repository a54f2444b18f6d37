// @vitest-environment jsdom
// Playbooks, role lenses, the reference block over a stand-in library, and the two behavioural
// coaching calls over a scripted stream.
import { afterEach, describe, expect, it } from 'vitest';
import { applyOverrides, resetPromptCatalogue } from '../../ai/prompts/catalogue';
import type { AIRequestOptions } from '../../ai';
import { retrieveContext } from '../../documents';
import { BUILT_IN_TEMPLATES } from '../templates/builtIn';
import { evaluateBehavioralAnswer, generateBehavioralHints } from './behavioral';
import { PLAYBOOKS, resolvePlaybook } from './playbooks';
import { NO_LINKS_RULE, REFERENCE_CLOSE, REFERENCE_OPEN, buildReferenceContext, referenceBlock, type ReferenceLibrary, type ReferenceRequest } from './reference';

afterEach(() => resetPromptCatalogue());

function library(rows: unknown, calls: unknown[] = []): ReferenceLibrary {
  return {
    embed: async (text) => {
      calls.push({ embed: text });
      return [0.1, 0.2];
    },
    match: async (args) => {
      calls.push(args);
      return typeof rows === 'function' ? (rows as () => never)() : { data: rows, error: null };
    },
  };
}

const chunk = (fields: Record<string, unknown>) => ({ title: 'T', url: 'https://ref.example/t', heading: '', content: 'c', similarity: 0.8, ...fields });

describe('playbooks and role lenses', () => {
  it('adds the EM lens to a design playbook for an engineering manager, but not to the EM playbook itself', () => {
    const p = resolvePlaybook('system_design', 'Senior Engineering Manager, Payments');
    expect(p.title).toBe('System design interview playbook (EM lens)');
    expect(p.guidance).toBe(`${PLAYBOOKS.system_design.guidance}\n\n${PLAYBOOKS.engineering_manager.guidance}`);
    expect(p.learnMore).toEqual([...PLAYBOOKS.system_design.learnMore, ...PLAYBOOKS.engineering_manager.learnMore]);
    expect(resolvePlaybook('engineering_manager', 'Engineering Manager').title).toBe('Engineering manager interview playbook');
  });

  it('tells the coding grader that SQL runs as SQLite on the sample schema', async () => {
    const failing: ReferenceLibrary = { embed: () => Promise.reject(new Error('no key')), match: async () => ({ data: [], error: null }) };
    const block = await referenceBlock({ category: 'coding', query: 'Top customers by revenue' }, failing);
    expect(block).toContain('SQL as SQLite against the sample schema');
    expect(block).not.toMatch(/never shell or SQL/);
  });

  it('falls back to the general playbook and reads guidance through the catalogue', () => {
    expect(resolvePlaybook('astrology', '').title).toBe('Interview playbook');
    applyOverrides({ 'playbook.general': 'Hosted general text.' });
    expect(resolvePlaybook('astrology', '').guidance).toBe('Hosted general text.');
  });

  it('grades only engineering leaders of the 22 built-ins through the EM lens', () => {
    const lensed = BUILT_IN_TEMPLATES.filter((t) => resolvePlaybook('behavioral', t.roleLevel).title.includes('(EM lens)')).map((t) => t.roleLevel);
    expect(lensed).toEqual(['Engineering Manager', 'CTO / VP of Engineering']);
  });

  it.each([
    ['Director of Engineering', 'EM'],
    ['Head of Platform', 'EM'],
    ['Software Development Manager', 'EM'],
    ['EM, infrastructure', 'EM'],
    ['Product Manager', null],
    ['FP&A Manager', null],
    ['Customer Success Manager', null],
    ['Head of Operations', null],
    ['VP Sales', null],
    ['Strategy Analyst', 'consulting'],
    ['Financial Analyst', 'finance'],
    ['Product Analyst', 'data science'],
  ])('role %j gets the %s lens', (role, lens) => {
    const title = resolvePlaybook('behavioral', role).title;
    expect(title).toBe(lens ? `Behavioral interview playbook (${lens} lens)` : 'Behavioral interview playbook');
  });
});

describe('the reference block', () => {
  it('keeps chunks at 0.3 and above, numbers and cuts them, and de-duplicates the links', async () => {
    const calls: unknown[] = [];
    const long = 'word '.repeat(300);
    const rows = [
      chunk({ title: 'Kept', heading: 'Caching', content: '  a\n\n  b  ', similarity: 0.3 }),
      chunk({ title: 'Dropped', similarity: 0.29 }),
      chunk({ title: '', url: '', heading: '', content: long, similarity: undefined }),
      chunk({ title: 'Same link as the playbook', url: PLAYBOOKS.system_design.learnMore[0]!.url, similarity: 0.9 }),
      chunk({ title: '', url: 'https://ref.example/only-url', similarity: 0.5 }),
    ];
    const { block, links } = await buildReferenceContext({ category: 'system_design', query: 'x'.repeat(7000), roleLevel: 'Staff engineer' }, library(rows, calls));
    expect(calls[0]).toEqual({ embed: 'x'.repeat(6000) });
    expect(calls[1]).toEqual({ query_embedding: [0.1, 0.2], match_category: 'system_design', match_count: 5 });
    const parts = block.split('\n\n');
    expect(parts.slice(0, 2)).toEqual([REFERENCE_OPEN, '## System design interview playbook']);
    expect(parts.slice(-2)).toEqual([NO_LINKS_RULE, REFERENCE_CLOSE]);
    expect(block).toContain(
      "## Verified excerpts from the reference library (cite ideas, don't copy verbatim):\n\n[R1] (Kept · Caching)\na b\n\n[R2] (Same link as the playbook)\nc\n\n[R3] (https://ref.example/only-url)\nc",
    );
    expect(block).not.toContain('Dropped');
    expect(block).not.toContain('[R4]');
    expect(links).toEqual([
      ...PLAYBOOKS.system_design.learnMore,
      { label: 'Kept', url: 'https://ref.example/t' },
      { label: 'https://ref.example/only-url', url: 'https://ref.example/only-url' },
    ]);
  });

  it('cuts an excerpt at 900 characters with an ellipsis and links at 6', async () => {
    const rows = Array.from({ length: 8 }, (_, i) => chunk({ title: `R${i}`, url: `https://ref.example/${i}`, content: 'y'.repeat(950) }));
    const { block, links } = await buildReferenceContext({ category: 'coding', query: 'q', chunkCount: 8 }, library(rows));
    expect(block).toContain(`[R1] (R0)\n${'y'.repeat(900)}…\n\n[R2]`);
    expect(links).toHaveLength(6);
  });

  it.each([
    ['an error reply', { data: null, error: { message: 'boom' } }],
    ['a reply that is not a list', { data: { rows: [] }, error: null }],
  ])('builds the block from the playbook alone after %s', async (_case, reply) => {
    const lib: ReferenceLibrary = { embed: async () => [1], match: async () => reply };
    const block = await referenceBlock({ category: 'behavioral', query: 'q' }, lib);
    expect(block.split('\n\n')).toEqual([
      REFERENCE_OPEN,
      '## Behavioral interview playbook',
      ...PLAYBOOKS.behavioral.guidance.split('\n\n'),
      NO_LINKS_RULE,
      REFERENCE_CLOSE,
    ]);
  });

  it('asks nothing for an empty query, and gives the playbook alone when embedding fails or the request is aborted', async () => {
    const calls: unknown[] = [];
    await buildReferenceContext({ category: 'general', query: '   ' }, library([chunk({})], calls));
    expect(calls).toEqual([]);
    const failing: ReferenceLibrary = { embed: () => Promise.reject(new Error('no key')), match: async () => ({ data: [chunk({})], error: null }) };
    expect(await referenceBlock({ category: 'general', query: 'q' }, failing)).not.toContain('[R1]');
    const aborted = new AbortController();
    aborted.abort();
    expect(await referenceBlock({ category: 'general', query: 'q', signal: aborted.signal }, library([chunk({})]))).not.toContain('[R1]');
  });
});

function scripted(reply: string, seen: AIRequestOptions[] = []) {
  return async function* (options: AIRequestOptions) {
    seen.push(options);
    yield reply;
  };
}

describe('behavioural coaching', () => {
  const none = (request: ReferenceRequest) => referenceBlock(request, library([]));

  it('gives no hints and calls no model with under 40 characters of background', async () => {
    const seen: AIRequestOptions[] = [];
    const hints = await generateBehavioralHints(
      { question: 'Tell me about a conflict.' },
      { retrieve: async () => ({ text: `About the user:\n${'x'.repeat(39)}`, citations: [] }), stream: scripted('{}', seen), reference: none },
    );
    expect(hints).toEqual({ hints: [], modelAnswer: '', hasContext: false });
    expect(seen).toEqual([]);
    const failed = await generateBehavioralHints({ question: 'q' }, { retrieve: () => Promise.reject(new Error('down')), stream: scripted('{}', seen), reference: none });
    expect(failed.hasContext).toBe(false);
  });

  it('grounds the hints in the background, without retrieval, and reads the reply leniently', async () => {
    const seen: AIRequestOptions[] = [];
    const citations = [{ n: 0, type: 'profile' as const, title: 'Your profile', snippet: 's' }];
    const background = 'Led the billing migration at Acme, cutting close from 5 days to 1.';
    const hints = await generateBehavioralHints(
      { question: 'Tell me about a time you led a migration.' },
      {
        retrieve: async () => ({ text: `About the user: ${background}`, citations }),
        stream: scripted('Sure:\n```json\n{"hints": [" Start with Acme. ", 3], "modelAnswer": " **Situation** ... "}\n```', seen),
        reference: none,
      },
    );
    expect(hints).toEqual({ hints: ['Start with Acme.'], modelAnswer: '**Situation** ...', hasContext: true, citations });
    expect(seen[0]).toMatchObject({ useWeb: false });
    expect(seen[0]!.retrieve).toBeUndefined();
    expect(seen[0]!.userMessage).toContain(`CANDIDATE BACKGROUND (Profile + resume/files, ground everything here):\n"""\n${background}\n"""`);
    expect(seen[0]!.userMessage).toContain(
      'BEHAVIORAL QUESTION:\n"""\nTell me about a time you led a migration.\n"""\n\nGive the progressive hints and the model answer now.',
    );
    expect(seen[0]!.userMessage.startsWith(REFERENCE_OPEN)).toBe(true);
  });

  it.each([
    [
      '{"score": "4.6", "summary": " Good ", "strengths": ["a", ""], "improvements": "x", "modelAnswer": "m"}',
      { score: 5, summary: 'Good', strengths: ['a'], improvements: [], modelAnswer: 'm' },
    ],
    ['{"score": "abc"}', { score: 3, summary: '', strengths: [], improvements: [], modelAnswer: '' }],
    ['{"score": 0.2}', { score: 1, summary: '', strengths: [], improvements: [], modelAnswer: '' }],
    ['not json at all', { score: 3, summary: '', strengths: [], improvements: [], modelAnswer: '' }],
  ])('grades the reply %j', async (reply, grade) => {
    const seen: AIRequestOptions[] = [];
    expect(await evaluateBehavioralAnswer({ question: 'Q?', answer: 'A.' }, { stream: scripted(reply, seen), reference: none })).toEqual(grade);
    expect(seen[0]!.retrieve).toBe(retrieveContext);
    expect(seen[0]!.userMessage).toMatch(/QUESTION:\n"""\nQ\?\n"""\n\nCANDIDATE'S ANSWER:\n"""\nA\.\n"""\n\nGrade it now\.$/);
  });
});
