// @vitest-environment node
// The company grid: its order (industry group, companies with questions first, then name), the
// industry and name filters, and the page held to the last.
import { describe, expect, it } from 'vitest';
import { COMPANIES_PAGE_SIZE, type BankCompany, type QuestionCounts } from './bankQueries';
import { companyPage, orderCompanies } from './companyGrid';

const co = (id: string, category: string, name = id): BankCompany => ({ id, slug: id, name, category });
const counted = (total: number): QuestionCounts => ({ total, byCategory: {} });

describe('the company grid', () => {
  it('orders by industry group, then companies with questions, then name; a company without an industry is "other"', () => {
    const companies = [co('zeta', 'fintech'), co('unlisted', ''), co('alpha', 'fintech'), co('brand', 'space'), co('meta', 'big_tech'), co('beta', 'fintech')];
    const order = orderCompanies(companies, { zeta: counted(3), beta: counted(0) }).map((c) => c.id);
    expect(order).toEqual(['meta', 'zeta', 'alpha', 'beta', 'unlisted', 'brand']);
  });

  it.each([
    { name: 'every industry', industry: 'all', query: '', ids: ['meta', 'square', 'stripe'] },
    { name: 'one industry', industry: 'fintech', query: '', ids: ['square', 'stripe'] },
    { name: 'a name, in any case', industry: 'all', query: 'SQU', ids: ['square'] },
    { name: 'nothing', industry: 'big_tech', query: 'stripe', ids: [] },
  ])('filters by $name', ({ industry, query, ids }) => {
    const companies = [co('stripe', 'fintech', 'Stripe'), co('meta', 'big_tech', 'Meta'), co('square', 'fintech', 'Square')];
    const grid = companyPage(companies, {}, industry, query, 1);
    expect(grid.shown.map((c) => c.id)).toEqual(ids);
    expect(grid.present).toEqual(['big_tech', 'fintech']);
    expect([grid.first, grid.last]).toEqual(ids.length === 0 ? [0, 0] : [1, ids.length]);
  });

  it('pages the companies, holds a page past the end to the last, and groups a page by its industries', () => {
    const companies = [
      ...Array.from({ length: COMPANIES_PAGE_SIZE }, (_, i) => co(`b${String(i).padStart(2, '0')}`, 'big_tech')),
      ...Array.from({ length: 3 }, (_, i) => co(`f${i}`, 'fintech')),
    ];
    const first = companyPage(companies, {}, 'all', '', 1);
    expect([first.pages, first.current, first.first, first.last, first.groups]).toEqual([2, 1, 1, COMPANIES_PAGE_SIZE, ['big_tech']]);
    const past = companyPage(companies, {}, 'all', '', 5);
    expect([past.current, past.first, past.last, past.groups]).toEqual([2, COMPANIES_PAGE_SIZE + 1, COMPANIES_PAGE_SIZE + 3, ['fintech']]);
    expect(past.onPage.map((c) => c.id)).toEqual(['f0', 'f1', 'f2']);
  });
});
