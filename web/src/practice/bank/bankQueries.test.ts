// @vitest-environment jsdom
// The bank queries through the real backend client against the local server's tables: every
// filter, the escapes of search text, whole-word seniority, counts, facets and failures.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setUpLocalServer } from '../../data/testing/localServer';
import { openPracticePage, type PracticePage } from '../testing/practicePage';
import type { QuestionFilter } from './bankQueries';

const server = setUpLocalServer();
const pages: PracticePage[] = [];

const COMPANIES = [
  { id: 'c1', slug: 'acme', name: 'Acme', category: 'big_tech' },
  { id: 'c2', slug: 'beta', name: 'Beta', category: 'ai' },
  { id: 'c3', slug: 'zeta', name: 'Zeta', category: 'fintech' },
];

const q = (id: string, fields: Record<string, unknown>) => ({
  id,
  company_id: 'c1',
  category: 'coding',
  difficulty: 'medium',
  role_level: null,
  question: `Question ${id}`,
  model_answer: null,
  tags: [],
  source_url: null,
  reported_at: null,
  stage: null,
  ...fields,
});

const QUESTIONS = [
  q('q1', {
    role_level: 'Software Engineer Intern',
    reported_at: '2024-05-01T00:00:00Z',
    model_answer: 'Use a map.',
    stage: 'Onsite',
    question: 'Implement f(x, y) for pairs',
  }),
  q('q2', { role_level: 'International Sales Lead', category: 'behavioral', reported_at: '2024-06-01T00:00:00Z' }),
  q('q3', { role_level: 'Sentry Engineer', company_id: 'c2', difficulty: 'hard', reported_at: '2024-01-01T00:00:00Z', question: 'Cut 100% of the waste' }),
  q('q4', { role_level: 'Entry-level Engineer', company_id: 'c2', category: 'system_design', stage: 'Phone screen' }),
  q('q5', { role_level: 'Sr. Backend Engineer', company_id: 'c3', difficulty: 'easy', reported_at: '2023-01-01T00:00:00Z', model_answer: '' }),
  q('q6', { role_level: 'Senior Staff Engineer', company_id: 'c1', category: 'behavioral', question: 'A snake_case question' }),
  q('q7', { category: 'technical', model_answer: ' \n ' }),
];

beforeEach(async () => {
  await server.control('POST', '/rows', { table: 'companies', rows: COMPANIES });
  await server.control('POST', '/rows', { table: 'interview_questions', rows: QUESTIONS });
});

afterEach(() => {
  for (const p of pages.splice(0)) p.close();
  vi.restoreAllMocks();
});

async function open(): Promise<PracticePage> {
  const page = await openPracticePage({ backend: server.config });
  pages.push(page);
  return page;
}

const ids = (rows: Array<{ id: string }>) => rows.map((r) => r.id);

describe('searching the bank', () => {
  it.each([
    ['no filter, newest report first, undated last', {}, ['q2', 'q1', 'q3', 'q5', 'q4', 'q6', 'q7']],
    ['a company list wins over a single company', { companyIds: ['c2', 'c3'], companyId: 'c1' }, ['q3', 'q5', 'q4']],
    ['an empty list counts as absent', { companyIds: [], companyId: 'c1' }, ['q2', 'q1', 'q6', 'q7']],
    ['categories and difficulties', { categories: ['coding'], difficulties: ['hard', 'easy'] }, ['q3', 'q5']],
    ['a single category', { category: 'system_design' }, ['q4']],
    ['a stage', { stage: 'Onsite' }, ['q1']],
    ['an exact role', { role: 'Sentry Engineer' }, ['q3']],
    ['interns as a whole word, not "International"', { seniority: 'intern' }, ['q1']],
    ['entry as a whole word, not "Sentry"', { seniority: 'new_grad' }, ['q4']],
    ['senior or "sr."', { seniority: 'senior' }, ['q5', 'q6']],
    ['staff, principal or lead', { seniority: 'staff' }, ['q2', 'q6']],
    ['a model answer present', { requireModelAnswer: true }, ['q1']],
    ['text with commas and parentheses', { query: 'f(x, y)' }, ['q1']],
    ['a percent sign as itself', { query: '100%' }, ['q3']],
    ['"%%" finds nothing', { query: '%%' }, []],
    ['an underscore as itself', { query: 'snake_case' }, ['q6']],
    ['"_" alone matches no character but itself', { query: 'e_c' }, ['q6']],
    ['a backslash as itself', { query: 'a\\b' }, []],
  ])('%s', async (_case, filter, want) => {
    const page = await open();
    const { rows, total } = await page.bank.queryQuestions(filter as QuestionFilter, { limit: 20 });
    expect(ids(rows)).toEqual(want);
    expect(total).toBe(want.length);
  });

  it('pages with the exact total and names the company', async () => {
    const page = await open();
    const first = await page.bank.queryQuestions({}, { limit: 2, offset: 0 });
    const second = await page.bank.queryQuestions({}, { limit: 2, offset: 2 });
    expect([ids(first.rows), first.total]).toEqual([['q2', 'q1'], 7]);
    expect([ids(second.rows), second.total]).toEqual([['q3', 'q5'], 7]);
    expect(second.rows[0]).toMatchObject({ company_name: 'Beta', tags: [], role_level: 'Sentry Engineer' });
  });
});

describe('companies, counts and roles', () => {
  it('lists companies by name and counts their questions per category', async () => {
    const page = await open();
    expect((await page.bank.listBankCompanies()).map((c) => c.name)).toEqual(['Acme', 'Beta', 'Zeta']);
    expect(await page.bank.getQuestionCounts()).toEqual({
      c1: { total: 4, byCategory: { coding: 1, behavioral: 2, technical: 1 } },
      c2: { total: 2, byCategory: { coding: 1, system_design: 1 } },
      c3: { total: 1, byCategory: { coding: 1 } },
    });
  });

  it('reads a company\'s questions with "general" as no role level, by category', async () => {
    const page = await open();
    const all = await page.bank.listBankQuestions('c1');
    expect(all.map((r) => r.category)).toEqual(['behavioral', 'behavioral', 'coding', 'technical']);
    expect(ids(await page.bank.listBankQuestions('c1', { role: 'general' }))).toEqual(['q7']);
    expect(ids(await page.bank.listBankQuestions('c1', { role: 'Software Engineer Intern' }))).toEqual(['q1']);
    expect(ids(await page.bank.listBankQuestions('c1', { category: 'all', difficulty: 'medium', query: 'F(X' }))).toEqual(['q1']);
    expect(ids(await page.bank.listBankQuestions('c1', { category: 'behavioral', difficulty: 'hard' }))).toEqual([]);
    expect(await page.bank.listCompanyRoles('c2')).toEqual(['Entry-level Engineer', 'Sentry Engineer']);
  });

  it('gives facets, role counts, role questions and the companies behind ids', async () => {
    const page = await open();
    const facets = await page.bank.listQuestionFacets();
    expect(facets.stages).toEqual(['Onsite', 'Phone screen']);
    expect(facets.roles).toHaveLength(6);
    const roles = await page.bank.getRoleCounts();
    expect(roles['Sentry Engineer']).toEqual({ total: 1, byCategory: { coding: 1 }, companies: 1 });
    expect(ids(await page.bank.listQuestionsByRole('Senior Staff Engineer', { category: 'behavioral' }))).toEqual(['q6']);
    const many = [...Array.from({ length: 650 }, (_, i) => `missing-${i}`), 'q1', 'q3', 'q3', '', 'q5'];
    expect(await page.bank.countCompaniesForQuestions(many)).toBe(3);
  });

  it('logs a failed query and gives an empty result', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await server.control('POST', '/reset');
    const page = await openPracticePage({ backend: { ...server.config, url: 'http://127.0.0.1:9' } });
    pages.push(page);
    expect(await page.bank.queryQuestions({ query: 'x' })).toEqual({ rows: [], total: 0 });
    expect(await page.bank.listBankCompanies()).toEqual([]);
    expect(warn.mock.calls.map((c) => c[0])).toEqual(['queryQuestions failed:', 'listBankCompanies failed:']);
  });
});
