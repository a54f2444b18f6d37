// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  briefFromAnswer,
  buildFileResearchQueries,
  buildRawBrief,
  fetchableUrls,
  polishSystemPrompt,
  polishUserMessage,
  researchName,
  researchSufficiency,
  searchBlock,
  type ResearchInput,
} from './research';

const SITES = ['glassdoor.com', 'teamblind.com', 'levels.fyi'];
const OPS3 = '(site:glassdoor.com OR site:teamblind.com OR site:levels.fyi)';
const OPS2 = '(site:glassdoor.com OR site:teamblind.com)';
const input = (patch: Partial<ResearchInput>): ResearchInput => ({ subject: 'interview', name: '', urls: [], ...patch });

describe('buildFileResearchQueries', () => {
  it.each([
    [
      'interview, company only',
      input({ company: 'Acme' }),
      [
        'Acme company overview products culture funding interview process',
        'Acme interview interview process stages loop what to expect',
        `Acme software interview questions ${OPS3}`,
        'Acme interview questions behavioral system design coding',
      ],
    ],
    [
      'interview, full',
      input({ company: ' Acme ', seniority: 'Senior', role: 'Data  Engineer', stage: 'System design' }),
      [
        'Acme company overview products culture funding interview process',
        'Acme Senior Data Engineer interview process stages loop what to expect',
        `Acme Senior Data Engineer interview questions ${OPS3}`,
        'Acme Senior Data Engineer interview questions System design',
      ],
    ],
    ['interview, role only', input({ role: 'PM' }), ['PM interview process what to expect', `PM interview questions ${OPS2}`]],
    ['interview, nothing', input({}), []],
    [
      'myself, company and role',
      input({ subject: 'myself', name: 'Jane Doe', company: 'Acme', role: 'Engineer' }),
      ['Acme Engineer interview process what to expect culture', `Acme Engineer interview questions ${OPS3}`, '"Jane Doe" Acme'],
    ],
    ['myself, company only', input({ subject: 'myself', name: 'My background', company: 'Acme' }), ['Acme company overview products culture interview process']],
    ['myself, role only', input({ subject: 'myself', name: 'Jane', role: 'Engineer' }), ['Engineer interview questions what to expect', '"Jane" Engineer']],
    [
      'person',
      input({ subject: 'person', name: 'Sam Lee', company: 'Acme', role: 'CTO' }),
      [
        '"Sam Lee" Acme CTO',
        '"Sam Lee" Acme interview OR speaker OR bio OR profile',
        'Acme company overview products leadership culture',
        'Acme CTO interview process hiring',
      ],
    ],
    ['person, name only', input({ subject: 'person', name: 'Sam Lee' }), ['"Sam Lee"', '"Sam Lee" interview OR speaker OR bio OR profile']],
    ['other', input({ subject: 'other', name: 'Rust', goal: `learn ${'x'.repeat(100)}` }), [`Rust learn ${'x'.repeat(74)}`, 'Rust overview background']],
    ['other, nothing', input({ subject: 'other', name: ' ' }), []],
  ])('%s', (_name, given, expected) => {
    expect(buildFileResearchQueries(given, SITES)).toEqual(expected);
  });
});

describe('the briefing writer', () => {
  it.each(['myself', 'person', 'interview', 'other'] as const)('has its head and the common tail for %s', (subject) => {
    const prompt = polishSystemPrompt(subject);
    expect(prompt.endsWith('Reply with only the markdown briefing (no wrapping code fences).')).toBe(true);
    expect(prompt.split('\n').filter((l) => l.startsWith('## ')).length).toBeGreaterThanOrEqual(5);
  });

  it('writes the interview head exactly', () => {
    expect(polishSystemPrompt('interview')).toBe(
      'You build an interview / company prep briefing for a live AI interview copilot and practice mode. Sections:\n' +
        '## Company snapshot\n## Role & what they look for\n## Interview process & stages\n## Common questions & themes\n## How to prepare\n## Sources\n' +
        'Ground questions and process notes in research (Blind/Glassdoor/web) and the job description when provided. ' +
        "Write clean Markdown for a rich-text editor: # / ## headings, short paragraphs, - bullet lists. Keep concrete facts, names, companies, dates, links, and quotes. Drop nav chrome and duplicates. Do NOT invent facts. If research is thin, say what's unknown. Reply with only the markdown briefing (no wrapping code fences).",
    );
    expect(polishSystemPrompt('other').split('\n')[6]).toMatch(/^Write clean Markdown/);
  });

  it('keeps the raw brief unless the answer is a real briefing', () => {
    const raw = '# Raw';
    expect(briefFromAnswer('x'.repeat(50), raw)).toBe(raw);
    expect(briefFromAnswer(`\`\`\`markdown\n${'y'.repeat(81)}\n\`\`\``, raw)).toBe('y'.repeat(81));
    expect(briefFromAnswer(`\`\`\`\n${'y'.repeat(40)}\n\`\`\``, raw)).toBe(raw);
    expect(briefFromAnswer(`  # Brief\n${'z'.repeat(90)}  `, raw)).toBe(`# Brief\n${'z'.repeat(90)}`);
  });

  it('hands the raw research over between triple quotes with the values present', () => {
    const message = polishUserMessage(input({ name: 'Acme · SRE', company: 'Acme', goal: 'ace it' }), 'RAW');
    expect(message).toBe(
      'Subject type: interview\nName/label: Acme · SRE\nCompany: Acme\nUser goal: ace it\n\nRaw research (answers + paste + crawled pages + web search):\n"""\nRAW\n"""',
    );
  });
});

describe('the raw brief', () => {
  it('puts answers, paste, pages and search blocks in order, leaving out what is empty', () => {
    const brief = buildRawBrief(
      input({ name: 'Acme prep', company: 'Acme', stage: 'Behavioral', goal: 'Pass', pastedText: ' JD text ' }),
      [
        { url: 'https://acme.example/jobs', text: ' Job page ' },
        { url: 'https://empty.example', text: '  ' },
      ],
      [searchBlock('interview', 0, [{ title: '', url: 'https://r.example', description: 'desc', markdown: '' }]), searchBlock('interview', 1, [])],
    );
    expect(brief).toBe(
      [
        '# Interview prep: Acme prep',
        '- **Company:** Acme\n- **Stage / focus:** Behavioral',
        '## What to use this for\n\nPass',
        '## Job description / pasted materials\n\nJD text',
        '## From https://acme.example/jobs\n\nJob page',
        '## Company & role web research\n\n### https://r.example\nSource: https://r.example\n\ndesc',
      ].join('\n\n'),
    );
    expect(searchBlock('other', 5, [{ title: 'T', url: 'u', description: '', markdown: 'm' }])).toBe('## Web research 6\n\n### T\nSource: u\n\nm');
  });
});

describe('starting a job', () => {
  it.each([
    ['two LinkedIn links only', input({ urls: ['https://www.linkedin.com/in/x', 'https://linkedin.com/in/y'] }), false],
    ['a usable link', input({ urls: ['https://acme.example/jobs'] }), true],
    ['40 characters pasted', input({ pastedText: 'x'.repeat(40) }), true],
    ['interview: company and role', input({ company: 'Ac', role: 'PM' }), true],
    ['interview: company alone', input({ company: 'Acme' }), false],
    ['myself: name and company', input({ subject: 'myself', name: 'Jo', company: 'Ac' }), true],
    ['myself: strengths', input({ subject: 'myself', strengths: 'Go, Kafka, k8s' }), true],
    ['myself: name alone', input({ subject: 'myself', name: 'Jo' }), false],
    ['person: name and company', input({ subject: 'person', name: 'Sam', company: 'Acme' }), true],
    ['person: name alone', input({ subject: 'person', name: 'Sam' }), false],
    ['other: name and notes', input({ subject: 'other', name: 'Rust', notes: 'x'.repeat(20) }), true],
    ['other: name and a short goal', input({ subject: 'other', name: 'Rust', goal: 'short' }), false],
  ])('%s', (_name, given, ok) => {
    expect(researchSufficiency(given).ok).toBe(ok);
  });

  it('names the missing input, fills a blank name and fetches only usable links', () => {
    expect(researchSufficiency(input({})).message).toBe('Add company + role, paste a JD, or include at least one link.');
    expect(researchName(input({ company: 'Acme', role: 'SRE' }))).toBe('Acme · SRE');
    expect(researchName(input({}))).toBe('Interview prep');
    expect(researchName(input({ subject: 'myself' }))).toBe('My background');
    expect(researchName(input({ subject: 'other', name: '  ' }))).toBe('Untitled');
    expect(fetchableUrls([' https://a.example ', 'https://uk.linkedin.com/in/x', 'ftp://b', 'http://c', 'http://d', 'http://e', 'http://f'])).toEqual([
      'https://a.example',
      'http://c',
      'http://d',
      'http://e',
    ]);
  });
});
