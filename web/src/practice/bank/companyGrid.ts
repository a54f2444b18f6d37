// The company grid's order and its page: by industry group, companies with questions first, then
// by name; one industry or all, and the name filter.
import { pageCount, pageSlice } from '../base/paging';
import { COMPANIES_PAGE_SIZE, type BankCompany, type QuestionCounts } from './bankQueries';
import { INDUSTRY_ORDER, orderIndustries } from './labels';

function industryRank(id: string): number {
  const i = INDUSTRY_ORDER.indexOf(id);
  return i < 0 ? INDUSTRY_ORDER.length : i;
}

const industryOf = (c: BankCompany) => c.category || 'other';

// The grid's order: by industry group, companies with questions first, then by name.
export function orderCompanies(companies: readonly BankCompany[], counts: Record<string, QuestionCounts>): BankCompany[] {
  const industries = orderIndustries(companies.map(industryOf));
  const rank = (c: BankCompany) => industries.indexOf(industryOf(c));
  return [...companies].sort(
    (a, b) =>
      rank(a) - rank(b) ||
      industryRank(a.category) - industryRank(b.category) ||
      Number((counts[b.id]?.total ?? 0) > 0) - Number((counts[a.id]?.total ?? 0) > 0) ||
      a.name.localeCompare(b.name),
  );
}

export interface CompanyPage {
  // The industries any company is in, in their order.
  present: string[];
  // The companies that match, all pages.
  shown: BankCompany[];
  pages: number;
  // The page shown (the one asked for, held to the last).
  current: number;
  onPage: BankCompany[];
  // The industries of the page's companies, in their order.
  groups: string[];
  // The first and last place shown, counted from 1 (0 when none match).
  first: number;
  last: number;
}

export function companyPage(companies: readonly BankCompany[], counts: Record<string, QuestionCounts>, industry: string, query: string, page: number): CompanyPage {
  const present = orderIndustries(companies.map(industryOf));
  const needle = query.toLowerCase();
  const shown = orderCompanies(companies, counts).filter((c) => (industry === 'all' || industryOf(c) === industry) && (!needle || c.name.toLowerCase().includes(needle)));
  const pages = pageCount(shown.length, COMPANIES_PAGE_SIZE);
  const current = Math.min(page, pages);
  const onPage = pageSlice(shown, current, COMPANIES_PAGE_SIZE);
  const groups = orderIndustries(onPage.map(industryOf));
  const first = shown.length === 0 ? 0 : (current - 1) * COMPANIES_PAGE_SIZE + 1;
  const last = Math.min(current * COMPANIES_PAGE_SIZE, shown.length);
  return { present, shown, pages, current, onPage, groups, first, last };
}
