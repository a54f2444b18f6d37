// The question bank by company: the company grid (by industry, with counts), mixed practice over
// several companies, and a search across every company's questions. The state is
// `useCompanyBank`'s; this shows it.
import { Search } from 'lucide-react';
import { Button, Empty } from '../../ui';
import { Pager, pageCount } from '../base/parts';
import styles from '../base/practice.module.css';
import type { InterviewTemplate } from '../templates/templates';
import { BROWSE_PAGE_SIZE, MAX_BANK_PRACTICE } from './bankQueries';
import { CompanyCard } from './CompanyCard';
import { CompanyDetail } from './CompanyDetail';
import { companyPage } from './companyGrid';
import { industryLabel } from './labels';
import { getPracticedQuestionInfo } from './practised';
import { QuestionCard } from './QuestionCard';
import { QuestionFilterBar } from './QuestionFilterBar';
import { useCompanyBank } from './useCompanyBank';

export function CompanyBank({ onStart }: { onStart: (template: InterviewTemplate) => void }) {
  const bank = useCompanyBank(onStart);
  const { companies, counts, facets, filter, found, page, picked, query } = bank;

  if (bank.open) return <CompanyDetail company={bank.open} onBack={() => bank.setOpen(null)} onStart={onStart} />;
  if (companies === null) return <Empty loading />;

  const searchBox = (
    <label className={styles.row}>
      <Search size={16} aria-hidden />
      <input
        className={styles.input}
        style={{ flex: 1 }}
        type="search"
        placeholder="Search companies or questions…"
        aria-label="Search the question bank"
        value={bank.text}
        onChange={(e) => bank.changeText(e.target.value)}
      />
    </label>
  );

  if (bank.searching) {
    const total = found?.total ?? 0;
    const n = Math.min(total, MAX_BANK_PRACTICE);
    return (
      <div className={styles.stack}>
        {searchBox}
        <QuestionFilterBar companies={companies} facets={facets} value={filter} onChange={bank.changeFilter} />
        <div className={styles.spread}>
          <span className={styles.hint}>{found ? `${total} questions` : 'Searching…'}</span>
          <Button variant="primary" disabled={n === 0} onClick={() => void bank.practiceFiltered()}>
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
              practiced={getPracticedQuestionInfo(q, bank.practiced)}
              actions={
                company && (
                  <Button size="sm" variant="ghost" onClick={() => bank.setOpen(company)}>
                    Open {company.name} →
                  </Button>
                )
              }
            />
          );
        })}
        <Pager page={page} pages={pageCount(total, BROWSE_PAGE_SIZE)} onPage={bank.setPage} />
      </div>
    );
  }

  const grid = companyPage(companies, counts, bank.industry, query, page);

  return (
    <div className={styles.stack}>
      {searchBox}
      <QuestionFilterBar companies={companies} facets={facets} value={filter} onChange={bank.changeFilter} />
      <div className={styles.row} role="group" aria-label="Industries">
        {['all', ...grid.present].map((id) => (
          <button key={id} type="button" className={styles.chip} aria-pressed={bank.industry === id} onClick={() => bank.chooseIndustry(id)}>
            {id === 'all' ? 'All industries' : industryLabel(id)}
          </button>
        ))}
      </div>
      {picked.length > 0 && (
        <div className={styles.row}>
          <span className={styles.hint}>{picked.length} selected</span>
          <Button variant="primary" disabled={bank.mixing} onClick={() => void bank.practiceMixed()}>
            Practice mixed
          </Button>
          <Button variant="ghost" onClick={bank.clearPicks}>
            Clear
          </Button>
        </div>
      )}
      {grid.shown.length === 0 ? (
        <Empty title="No companies match" />
      ) : (
        <>
          <span className={styles.hint}>
            Showing {grid.first}–{grid.last} of {grid.shown.length}
          </span>
          {grid.groups.map((g) => (
            <div key={g} className={styles.stack}>
              <h3 style={{ margin: 0 }}>{industryLabel(g)}</h3>
              <div className={styles.grid}>
                {grid.onPage
                  .filter((c) => (c.category || 'other') === g)
                  .map((c) => (
                    <CompanyCard
                      key={c.id}
                      company={c}
                      counts={counts[c.id]}
                      picked={picked.includes(c.id)}
                      onPick={() => bank.togglePick(c.id)}
                      onOpen={() => bank.setOpen(c)}
                    />
                  ))}
              </div>
            </div>
          ))}
        </>
      )}
      <Pager page={grid.current} pages={grid.pages} onPage={bank.setPage} />
    </div>
  );
}
