// @vitest-environment jsdom
// The home page's "Companies" figure: the companies behind the bank questions a user practised,
// asked of the question bank on the local server.
import { afterEach, expect, it } from 'vitest';
import { setUpLocalServer } from '../data/testing/localServer';
import { openPracticePage, type PracticePage } from '../practice/testing/practicePage';

const server = setUpLocalServer();
const pages: PracticePage[] = [];

afterEach(() => {
  for (const p of pages.splice(0)) p.close();
});

const question = (id: string, company: string) => ({ id, company_id: company, category: 'coding', difficulty: 'easy', question: `Question ${id}`, tags: [] });

it('counts each company behind the practised questions once, and none without questions', async () => {
  await server.control('POST', '/rows', {
    table: 'companies',
    rows: [
      { id: 'c1', slug: 'acme', name: 'Acme', category: 'big_tech' },
      { id: 'c2', slug: 'beta', name: 'Beta', category: 'ai' },
    ],
  });
  await server.control('POST', '/rows', { table: 'interview_questions', rows: [question('q1', 'c1'), question('q2', 'c1'), question('q3', 'c2')] });
  pages.push(await openPracticePage({ backend: server.config }));
  // Loaded over the page's modules, so it asks the page's backend.
  const { countCompanies } = await import('./companies');
  expect(await countCompanies(['q1', 'q2', 'q2', '', 'gone'])).toBe(1);
  expect(await countCompanies(['q1', 'q3'])).toBe(2);
  expect(await countCompanies(['', ''])).toBe(0);
});
