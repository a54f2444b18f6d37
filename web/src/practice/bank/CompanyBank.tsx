// The question bank by company: the company grid (by industry, with counts), mixed practice over
// several companies, and a search across every company's questions.
import { Search } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { Button, Empty } from '../../ui';
import { Pager, pageCount, pageSlice } from '../base/parts';
import styles from '../base/practice.module.css';
import type { InterviewTemplate } from '../templates/templates';
import {
  BROWSE_PAGE_SIZE,
  COMPANIES_PAGE_SIZE,
  MAX_BANK_PRACTICE,
  getQuestionCounts,
  listBankCompanies,
  listBankQuestions,
  listQuestionFacets,
  queryQuestions,
  type BankCompany,
  type BankQuestion,
  type QuestionCounts,
  type QuestionFilter,
} from './bankQueries';
import { BANK_ROLE_LEVEL, bankTemplateId, buildBankPracticeTemplate, buildMixedTemplate } from './bankTemplates';
import { CompanyDetail } from './CompanyDetail';
import { BANK_CATEGORIES, CATEGORY_LABELS, INDUSTRY_ORDER, industryLabel, orderIndustries } from './labels';
import { buildPracticedQuestionIndex, getPracticedQuestionInfo } from './practised';
import { QuestionCard } from './QuestionCard';
import { QuestionFilterBar, hasFilters } from './QuestionFilterBar';

export const SEARCH_DEBOUNCE_MS = 250;
export const MIN_SEARCH = 2;

function industryRank(id: string): number {
  const i = INDUSTRY_ORDER.indexOf(id);
  return i < 0 ? INDUSTRY_ORDER.length : i;
}

// The grid's order: by industry group, companies with questions first, then by name.
export function orderCompanies(companies: readonly BankCompany[], counts: Record<string, QuestionCounts>): BankCompany[] {
  const industries = orderIndustries(companies.map((c) => c.category || 'other'));
  const rank = (c: BankCompany) => industries.indexOf(c.category || 'other');
  return [...companies].sort(
    (a, b) =>
      rank(a) - rank(b) ||
      industryRank(a.category) - industryRank(b.category) ||
      Number((counts[b.id]?.total ?? 0) > 0) - Number((counts[a.id]?.total ?? 0) > 0) ||
      a.name.localeCompare(b.name),
  );
}

function useDebounced<T>(value: T, ms: number): T {
  const [debounced, setDebounced] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setDebounced(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return debounced;
}

export function CompanyBank({ onStart }: { onStart: (template: InterviewTemplate) => void }) {
  const [companies, setCompanies] = useState<BankCompany[] | null>(null);
  const [counts, setCounts] = useState<Record<string, QuestionCounts>>({});
  const [facets, setFacets] = useState<{ roles: string[]; stages: string[] }>({ roles: [], stages: [] });
  const [industry, setIndustry] = useState('all');
  const [text, setText] = useState('');
  const [filter, setFilter] = useState<QuestionFilter>({});
  const [page, setPage] = useState(1);
  const [picked, setPicked] = useState<string[]>([]);
  const [open, setOpen] = useState<BankCompany | null>(null);
  const [found, setFound] = useState<{ rows: BankQuestion[]; total: number } | null>(null);
  const [mixing, setMixing] = useState(false);
  const practiced = useMemo(() => buildPracticedQuestionIndex(), []);

  useEffect(() => {
    let live = true;
    void Promise.all([listBankCompanies(), getQuestionCounts(), listQuestionFacets()]).then(([c, n, f]) => {
      if (!live) return;
      setCompanies(c);
      setCounts(n);
      setFacets(f);
    });
    return () => {
      live = false;
    };
  }, []);

  const query = text.trim();
  const searching = query.length >= MIN_SEARCH || hasFilters(filter);
  const wanted = useDebounced(searching ? JSON.stringify({ ...filter, query: query.length >= MIN_SEARCH ? query : undefined, page }) : '', SEARCH_DEBOUNCE_MS);
  useEffect(() => {
    if (!wanted) return;
    let live = true;
    const { page: p, ...f } = JSON.parse(wanted) as QuestionFilter & { page: number };
    void queryQuestions(f, { limit: BROWSE_PAGE_SIZE, offset: (p - 1) * BROWSE_PAGE_SIZE }).then((r) => live && setFound(r));
    return () => {
      live = false;
    };
  }, [wanted]);

  if (open) return <CompanyDetail company={open} onBack={() => setOpen(null)} onStart={onStart} />;
  if (companies === null) return <Empty loading />;

  const practiceFiltered = async () => {
    const f: QuestionFilter = { ...filter, query: query.length >= MIN_SEARCH ? query : undefined };
    const { rows } = await queryQuestions(f, { limit: MAX_BANK_PRACTICE, offset: 0 });
    const t = buildBankPracticeTemplate({
      id: bankTemplateId('filtered'),
      title: 'Filtered practice',
      roleLevel: BANK_ROLE_LEVEL,
      questions: rows,
      notes: 'Practice from your filtered question set.',
    });
    if (t) onStart(t);
  };

  const practiceMixed = async () => {
    const chosen = picked.map((id) => companies.find((c) => c.id === id)).filter((c): c is BankCompany => c !== undefined);
    setMixing(true);
    try {
      const lists = await Promise.all(chosen.map((c) => listBankQuestions(c.id)));
      const t = buildMixedTemplate(chosen, lists);
      if (t) onStart(t);
    } finally {
      setMixing(false);
    }
  };

  const changeFilter = (next: QuestionFilter) => {
    setFilter(next);
    setPage(1);
  };

  const searchBox = (
    <label className={styles.row}>
      <Search size={16} aria-hidden />
      <input
        className={styles.input}
        style={{ flex: 1 }}
        type="search"
        placeholder="Search companies or questions…"
        aria-label="Search the question bank"
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          setPage(1);
        }}
      />
    </label>
  );

  if (searching) {
    const total = found?.total ?? 0;
    const n = Math.min(total, MAX_BANK_PRACTICE);
    return (
      <div className={styles.stack}>
        {searchBox}
        <QuestionFilterBar companies={companies} facets={facets} value={filter} onChange={changeFilter} />
        <div className={styles.spread}>
          <span className={styles.hint}>{found ? `${total} questions` : 'Searching…'}</span>
          <Button variant="primary" disabled={n === 0} onClick={() => void practiceFiltered()}>
            Practice these ({n})
          </Button>
        </div>
        {found && found.rows.length === 0 && <Empty title="No questions match. Try different keywords or filters." />}
        {found?.rows.map((q) => {
          const company = companies.find((c) => c.id === q.company_id);
          return (
            <QuestionCard
              key={q.id}
              question={q}
              showCompany
              searchQuery={query}
              practiced={getPracticedQuestionInfo(q, practiced)}
              actions={
                company && (
                  <Button size="sm" variant="ghost" onClick={() => setOpen(company)}>
                    Open {company.name} →
                  </Button>
                )
              }
            />
          );
        })}
        <Pager page={page} pages={pageCount(total, BROWSE_PAGE_SIZE)} onPage={setPage} />
      </div>
    );
  }

  const present = orderIndustries(companies.map((c) => c.category || 'other'));
  const needle = query.toLowerCase();
  const shown = orderCompanies(companies, counts).filter(
    (c) => (industry === 'all' || (c.category || 'other') === industry) && (!needle || c.name.toLowerCase().includes(needle)),
  );
  const pages = pageCount(shown.length, COMPANIES_PAGE_SIZE);
  const current = Math.min(page, pages);
  const onPage = pageSlice(shown, current, COMPANIES_PAGE_SIZE);
  const groups = orderIndustries(onPage.map((c) => c.category || 'other'));
  const first = shown.length === 0 ? 0 : (current - 1) * COMPANIES_PAGE_SIZE + 1;
  const last = Math.min(current * COMPANIES_PAGE_SIZE, shown.length);

  return (
    <div className={styles.stack}>
      {searchBox}
      <QuestionFilterBar companies={companies} facets={facets} value={filter} onChange={changeFilter} />
      <div className={styles.row} role="group" aria-label="Industries">
        {['all', ...present].map((id) => (
          <button
            key={id}
            type="button"
            className={styles.chip}
            aria-pressed={industry === id}
            onClick={() => {
              setIndustry(id);
              setPage(1);
            }}
          >
            {id === 'all' ? 'All industries' : industryLabel(id)}
          </button>
        ))}
      </div>
      {picked.length > 0 && (
        <div className={styles.row}>
          <span className={styles.hint}>{picked.length} selected</span>
          <Button variant="primary" disabled={mixing} onClick={() => void practiceMixed()}>
            Practice mixed
          </Button>
          <Button variant="ghost" onClick={() => setPicked([])}>
            Clear
          </Button>
        </div>
      )}
      {shown.length === 0 ? (
        <Empty title="No companies match" />
      ) : (
        <>
          <span className={styles.hint}>
            Showing {first}–{last} of {shown.length}
          </span>
          {groups.map((g) => (
            <div key={g} className={styles.stack}>
              <h3 style={{ margin: 0 }}>{industryLabel(g)}</h3>
              <div className={styles.grid}>
                {onPage
                  .filter((c) => (c.category || 'other') === g)
                  .map((c) => {
                    const n = counts[c.id];
                    return (
                      <article key={c.id} className={styles.card} data-testid="company-card" aria-label={c.name}>
                        <div className={styles.spread}>
                          <label className={styles.row}>
                            <input
                              type="checkbox"
                              aria-label={`Pick ${c.name}`}
                              checked={picked.includes(c.id)}
                              onChange={() => setPicked(picked.includes(c.id) ? picked.filter((x) => x !== c.id) : [...picked, c.id])}
                            />
                            <h3>{c.name}</h3>
                          </label>
                        </div>
                        {n && n.total > 0 ? (
                          <span className={styles.hint}>
                            {BANK_CATEGORIES.filter((k) => n.byCategory[k])
                              .map((k) => `${CATEGORY_LABELS[k]} ${n.byCategory[k]}`)
                              .join(' · ')}
                          </span>
                        ) : (
                          <span className={styles.hint}>Questions coming soon.</span>
                        )}
                        <div>
                          <Button size="sm" onClick={() => setOpen(c)}>
                            Open
                          </Button>
                        </div>
                      </article>
                    );
                  })}
              </div>
            </div>
          ))}
        </>
      )}
      <Pager page={current} pages={pages} onPage={setPage} />
    </div>
  );
}
