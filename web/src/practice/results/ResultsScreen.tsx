// The saved results: searched, filtered by days, paged, opened, and deleted one by one or several
// at once.
import dayjs from 'dayjs';
import { Trash2 } from 'lucide-react';
import { useMemo, useState } from 'react';
import { Button, Dialog, Empty } from '../../ui';
import { Pager, ScoreBadge, pageCount, pageSlice } from '../base/parts';
import styles from '../base/practice.module.css';
import { DELETE_RESULT_TEXT } from './AssessmentReport';
import { RESULTS_PAGE_SIZE, deleteInterviewResults, listInterviewResults } from './results';
import { filterResults } from './resultsFilter';
import type { InterviewResult } from './types';

export function ResultsScreen({ onView, revision = 0 }: { onView: (result: InterviewResult) => void; revision?: number }) {
  const [tick, setTick] = useState(0);
  const results = useMemo(() => listInterviewResults(), [revision, tick]); // eslint-disable-line react-hooks/exhaustive-deps
  const [query, setQuery] = useState('');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [page, setPage] = useState(1);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [confirm, setConfirm] = useState<string[] | null>(null);

  const shown = useMemo(() => filterResults(results, { query, from, to }), [results, query, from, to]);
  const pages = pageCount(shown.length, RESULTS_PAGE_SIZE);
  const current = Math.min(page, pages);
  const allSelected = shown.length > 0 && shown.every((r) => selected.has(r.id));
  const filter = (set: (v: string) => void) => (e: React.ChangeEvent<HTMLInputElement>) => {
    set(e.target.value);
    setPage(1);
  };

  const remove = (ids: string[]) => {
    deleteInterviewResults(ids);
    setSelected(new Set([...selected].filter((id) => !ids.includes(id))));
    setConfirm(null);
    setTick((t) => t + 1);
  };

  if (results.length === 0) return <Empty title="No results yet" description="Finish a practice interview to see its assessment here." />;

  return (
    <div className={styles.stack}>
      <div className={styles.row}>
        <input
          className={styles.input}
          style={{ flex: 2, minWidth: 200 }}
          type="search"
          placeholder="Search results…"
          aria-label="Search results"
          value={query}
          onChange={filter(setQuery)}
        />
        <label className={styles.row}>
          <span className={styles.hint}>From</span>
          <input className={styles.input} type="date" aria-label="From" value={from} onChange={filter(setFrom)} />
        </label>
        <label className={styles.row}>
          <span className={styles.hint}>To</span>
          <input className={styles.input} type="date" aria-label="To" value={to} onChange={filter(setTo)} />
        </label>
      </div>
      <div className={styles.row}>
        <Button size="sm" variant="ghost" disabled={shown.length === 0} onClick={() => setSelected(allSelected ? new Set() : new Set(shown.map((r) => r.id)))}>
          {allSelected ? 'Deselect all' : 'Select all'}
        </Button>
        {selected.size > 0 && (
          <>
            <Button size="sm" variant="ghost" onClick={() => setSelected(new Set())}>
              Clear
            </Button>
            <Button size="sm" variant="danger" onClick={() => setConfirm([...selected])}>
              Delete {selected.size}
            </Button>
          </>
        )}
      </div>
      {shown.length === 0 ? (
        <Empty title="No results match" />
      ) : (
        <div className={styles.grid}>
          {pageSlice(shown, current, RESULTS_PAGE_SIZE).map((r) => (
            <article key={r.id} className={styles.card} data-testid="result-card" aria-label={r.templateTitle}>
              <div className={styles.spread}>
                <label className={styles.row}>
                  <input
                    type="checkbox"
                    aria-label={`Select ${r.templateTitle}`}
                    checked={selected.has(r.id)}
                    onChange={() => {
                      const next = new Set(selected);
                      if (next.has(r.id)) next.delete(r.id);
                      else next.add(r.id);
                      setSelected(next);
                    }}
                  />
                  <h3>{r.templateTitle}</h3>
                </label>
                <ScoreBadge score={r.assessment.overallScore} />
              </div>
              <span className={styles.hint}>
                {dayjs(r.createdAt).format('MMM D, YYYY h:mm A')} · {r.assessment.questions.length} {r.assessment.questions.length === 1 ? 'question' : 'questions'}
              </span>
              <div className={styles.row}>
                <Button size="sm" variant="primary" onClick={() => onView(r)}>
                  View results
                </Button>
                <Button size="icon" variant="ghost" aria-label={`Delete ${r.templateTitle}`} onClick={() => setConfirm([r.id])}>
                  <Trash2 size={14} />
                </Button>
              </div>
            </article>
          ))}
        </div>
      )}
      <Pager page={current} pages={pages} onPage={setPage} />
      <Dialog
        open={confirm !== null}
        onOpenChange={(open) => !open && setConfirm(null)}
        title={confirm && confirm.length > 1 ? `Delete ${confirm.length} results?` : 'Delete this result?'}
        description={DELETE_RESULT_TEXT}
        actions={
          <>
            <Button onClick={() => setConfirm(null)}>Cancel</Button>
            <Button variant="danger" onClick={() => confirm && remove(confirm)}>
              Delete
            </Button>
          </>
        }
      />
    </div>
  );
}
