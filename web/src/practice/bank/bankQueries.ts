// The question bank in the hosted tables `companies` and `interview_questions`, read through the
// backend client. No query throws: a failure is logged and gives an empty result.
import { getBackendClient } from '../../backend';
import { errorText } from '../../bridge';
import { SENIORITY_PATTERNS, seniorityRegex, type Seniority } from './labels';

export interface BankCompany {
  id: string;
  slug: string;
  name: string;
  category: string;
}

export interface BankQuestion {
  id: string;
  company_id: string;
  category: string;
  difficulty: string;
  role_level: string | null;
  question: string;
  model_answer: string | null;
  tags: string[];
  source_url: string | null;
  reported_at: string | null;
  stage: string | null;
  company_name?: string;
}

export interface QuestionCounts {
  total: number;
  byCategory: Record<string, number>;
}

export interface RoleCounts extends QuestionCounts {
  companies: number;
}

export interface QuestionFilter {
  companyId?: string;
  companyIds?: string[];
  role?: string;
  category?: string;
  categories?: string[];
  difficulty?: string;
  difficulties?: string[];
  stage?: string;
  seniority?: Seniority;
  query?: string;
  requireModelAnswer?: boolean;
}

export const MAX_BANK_PRACTICE = 10;
export const COMPANIES_PAGE_SIZE = 12;
export const BROWSE_PAGE_SIZE = 20;
export const QUESTION_LIST_PAGE_SIZE = 15;
export const INTERVIEW_PAGE_SIZE = 9;
const COUNT_PAGE = 1000;
const FACET_ROWS = 20000;
const COMPANY_QUESTIONS = 1000;
const ROLE_QUESTIONS = 2000;
const COMPANY_ROLE_ROWS = 5000;
const ID_BATCH = 300;

// Text for a LIKE pattern that matches itself only: the pattern characters escaped.
export function escapeLike(text: string): string {
  return text.replace(/[\\%_]/g, (c) => `\\${c}`);
}

// A value inside a logic group (`or=(…)`), double-quoted so its commas, parentheses and dots stay
// part of it.
export function quoteFilterValue(value: string): string {
  return `"${value.replace(/[\\"]/g, (c) => `\\${c}`)}"`;
}

export function containsPattern(query: string): string {
  return `%${escapeLike(query)}%`;
}

// The seniority filter as one logic group: any fragment as a whole word.
export function seniorityCondition(seniority: Seniority): string {
  return SENIORITY_PATTERNS[seniority].map((f) => `role_level.imatch.${quoteFilterValue(seniorityRegex(f))}`).join(',');
}

// A list wins over its single form; an empty list counts as absent.
export function filterList(list: readonly string[] | undefined, single: string | undefined): string[] {
  if (list && list.length > 0) return [...list];
  return single && single !== 'all' ? [single] : [];
}

function str(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

function strOrNull(v: unknown): string | null {
  return typeof v === 'string' ? v : null;
}

export function toBankQuestion(row: Record<string, unknown>): BankQuestion {
  const q: BankQuestion = {
    id: str(row.id),
    company_id: str(row.company_id),
    category: str(row.category),
    difficulty: str(row.difficulty),
    role_level: strOrNull(row.role_level),
    question: str(row.question),
    model_answer: strOrNull(row.model_answer),
    tags: Array.isArray(row.tags) ? row.tags.filter((t): t is string => typeof t === 'string') : [],
    source_url: strOrNull(row.source_url),
    reported_at: strOrNull(row.reported_at),
    stage: strOrNull(row.stage),
  };
  const company = row.companies;
  if (company && typeof company === 'object' && !Array.isArray(company) && typeof (company as { name?: unknown }).name === 'string') {
    q.company_name = (company as { name: string }).name;
  }
  return q;
}

async function guarded<T>(name: string, empty: T, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (reason) {
    console.warn(`${name} failed:`, errorText(reason));
    return empty;
  }
}

function check(error: unknown): void {
  if (error) throw new Error(typeof error === 'object' && error && 'message' in error ? String((error as { message: unknown }).message) : String(error));
}

type Row = Record<string, unknown>;

export function listBankCompanies(): Promise<BankCompany[]> {
  return guarded('listBankCompanies', [], async () => {
    const client = await getBackendClient();
    const { data, error } = await client.from('companies').select('id, slug, name, category').order('name');
    check(error);
    return ((data ?? []) as Row[]).map((r) => ({ id: str(r.id), slug: str(r.slug), name: str(r.name), category: str(r.category) }));
  });
}

function addCount(map: Record<string, QuestionCounts>, key: string, category: string): QuestionCounts {
  const entry = (map[key] ??= { total: 0, byCategory: {} });
  entry.total += 1;
  entry.byCategory[category] = (entry.byCategory[category] ?? 0) + 1;
  return entry;
}

export function getQuestionCounts(): Promise<Record<string, QuestionCounts>> {
  const counts: Record<string, QuestionCounts> = {};
  return guarded('getQuestionCounts', counts, async () => {
    const client = await getBackendClient();
    for (let from = 0; ; from += COUNT_PAGE) {
      const { data, error } = await client
        .from('interview_questions')
        .select('company_id, category')
        .order('id')
        .range(from, from + COUNT_PAGE - 1);
      check(error);
      const rows = (data ?? []) as Row[];
      for (const r of rows) addCount(counts, str(r.company_id), str(r.category));
      if (rows.length < COUNT_PAGE) break;
    }
    return counts;
  });
}

export interface CompanyQuestionOptions {
  category?: string;
  difficulty?: string;
  role?: string;
  query?: string;
}

export function listBankQuestions(companyId: string, options: CompanyQuestionOptions = {}): Promise<BankQuestion[]> {
  return guarded('listBankQuestions', [], async () => {
    const client = await getBackendClient();
    let q = client.from('interview_questions').select('*').eq('company_id', companyId);
    if (options.category && options.category !== 'all') q = q.eq('category', options.category);
    if (options.difficulty && options.difficulty !== 'all') q = q.eq('difficulty', options.difficulty);
    if (options.role === 'general') q = q.is('role_level', null);
    else if (options.role && options.role !== 'all') q = q.eq('role_level', options.role);
    const query = options.query?.trim();
    if (query) q = q.ilike('question', containsPattern(query));
    const { data, error } = await q.order('category').limit(COMPANY_QUESTIONS);
    check(error);
    return ((data ?? []) as Row[]).map(toBankQuestion);
  });
}

function distinctSorted(rows: Row[], column: string): string[] {
  const values = new Set<string>();
  for (const r of rows) if (typeof r[column] === 'string' && r[column] !== '') values.add(r[column] as string);
  return [...values].sort((a, b) => a.localeCompare(b));
}

export function listQuestionFacets(): Promise<{ roles: string[]; stages: string[] }> {
  return guarded('listQuestionFacets', { roles: [], stages: [] }, async () => {
    const client = await getBackendClient();
    const [roles, stages] = await Promise.all([
      client.from('interview_questions').select('role_level').not('role_level', 'is', null).limit(FACET_ROWS),
      client.from('interview_questions').select('stage').not('stage', 'is', null).limit(FACET_ROWS),
    ]);
    check(roles.error);
    check(stages.error);
    return { roles: distinctSorted((roles.data ?? []) as Row[], 'role_level'), stages: distinctSorted((stages.data ?? []) as Row[], 'stage') };
  });
}

export function queryQuestions(
  filter: QuestionFilter,
  { limit = BROWSE_PAGE_SIZE, offset = 0 }: { limit?: number; offset?: number } = {},
): Promise<{ rows: BankQuestion[]; total: number }> {
  return guarded('queryQuestions', { rows: [], total: 0 }, async () => {
    const client = await getBackendClient();
    let q = client.from('interview_questions').select('*, companies(name)', { count: 'exact' });
    const companies = filterList(filter.companyIds, filter.companyId);
    if (companies.length > 0) q = q.in('company_id', companies);
    if (filter.role && filter.role !== 'all') q = q.eq('role_level', filter.role);
    const categories = filterList(filter.categories, filter.category);
    if (categories.length > 0) q = q.in('category', categories);
    const difficulties = filterList(filter.difficulties, filter.difficulty);
    if (difficulties.length > 0) q = q.in('difficulty', difficulties);
    if (filter.stage && filter.stage !== 'all') q = q.eq('stage', filter.stage);
    if (filter.seniority) q = q.or(seniorityCondition(filter.seniority));
    const query = filter.query?.trim();
    if (query) q = q.ilike('question', containsPattern(query));
    // An answer of blanks is no answer either.
    if (filter.requireModelAnswer) q = q.not('model_answer', 'is', null).filter('model_answer', 'match', '\\S');
    const { data, error, count } = await q.order('reported_at', { ascending: false, nullsFirst: false }).range(offset, offset + limit - 1);
    check(error);
    const rows = ((data ?? []) as Row[]).map(toBankQuestion);
    return { rows, total: typeof count === 'number' ? count : rows.length };
  });
}

export function getRoleCounts(): Promise<Record<string, RoleCounts>> {
  return guarded('getRoleCounts', {}, async () => {
    const client = await getBackendClient();
    const { data, error } = await client.from('interview_questions').select('role_level, category, company_id').not('role_level', 'is', null).limit(FACET_ROWS);
    check(error);
    const counts: Record<string, QuestionCounts> = {};
    const companies: Record<string, Set<string>> = {};
    for (const r of (data ?? []) as Row[]) {
      const role = str(r.role_level);
      if (!role) continue;
      addCount(counts, role, str(r.category));
      (companies[role] ??= new Set()).add(str(r.company_id));
    }
    const out: Record<string, RoleCounts> = {};
    for (const [role, c] of Object.entries(counts)) out[role] = { ...c, companies: companies[role]!.size };
    return out;
  });
}

export function listQuestionsByRole(role: string, options: CompanyQuestionOptions & { companyId?: string } = {}): Promise<BankQuestion[]> {
  return guarded('listQuestionsByRole', [], async () => {
    const client = await getBackendClient();
    let q = client.from('interview_questions').select('*, companies(name)').eq('role_level', role);
    if (options.companyId && options.companyId !== 'all') q = q.eq('company_id', options.companyId);
    if (options.category && options.category !== 'all') q = q.eq('category', options.category);
    if (options.difficulty && options.difficulty !== 'all') q = q.eq('difficulty', options.difficulty);
    const query = options.query?.trim();
    if (query) q = q.ilike('question', containsPattern(query));
    const { data, error } = await q.order('company_id').limit(ROLE_QUESTIONS);
    check(error);
    return ((data ?? []) as Row[]).map(toBankQuestion);
  });
}

export function listCompanyRoles(companyId: string): Promise<string[]> {
  return guarded('listCompanyRoles', [], async () => {
    const client = await getBackendClient();
    const { data, error } = await client
      .from('interview_questions')
      .select('role_level')
      .eq('company_id', companyId)
      .not('role_level', 'is', null)
      .limit(COMPANY_ROLE_ROWS);
    check(error);
    return distinctSorted((data ?? []) as Row[], 'role_level');
  });
}

export async function countCompaniesForQuestions(ids: readonly string[]): Promise<number> {
  const unique = [...new Set(ids.filter((id) => typeof id === 'string' && id !== ''))];
  if (unique.length === 0) return 0;
  const companies = new Set<string>();
  let client: Awaited<ReturnType<typeof getBackendClient>>;
  try {
    client = await getBackendClient();
  } catch (reason) {
    console.warn('countCompaniesForQuestions failed:', errorText(reason));
    return 0;
  }
  for (let i = 0; i < unique.length; i += ID_BATCH) {
    try {
      const { data, error } = await client
        .from('interview_questions')
        .select('company_id')
        .in('id', unique.slice(i, i + ID_BATCH));
      check(error);
      for (const r of (data ?? []) as Row[]) if (typeof r.company_id === 'string') companies.add(r.company_id);
    } catch (reason) {
      console.warn('countCompaniesForQuestions failed:', errorText(reason));
    }
  }
  return companies.size;
}
