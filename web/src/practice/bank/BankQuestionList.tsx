// A paged list of bank questions with what was practised marked, and a selection of at most 10
// to practise: the next unpractised ones, the first ones, or the user's own picks.
import { useState } from 'react';
import { Button, Empty } from '../../ui';
import { Pager, pageCount, pageSlice } from '../base/parts';
import styles from '../base/practice.module.css';
import { MAX_BANK_PRACTICE, QUESTION_LIST_PAGE_SIZE, type BankQuestion } from './bankQueries';
import { getPracticedQuestionInfo, type PracticedIndex } from './practised';
import { QuestionCard } from './QuestionCard';

// The first questions not practised yet, up to the limit.
export function nextUnpractised(questions: readonly BankQuestion[], index: PracticedIndex, limit = MAX_BANK_PRACTICE): BankQuestion[] {
  return questions.filter((q) => !getPracticedQuestionInfo(q, index)).slice(0, limit);
}

export function BankQuestionList({
  questions,
  practiced,
  loading,
  searchQuery,
  showCompany = false,
  onPractice,
}: {
  questions: readonly BankQuestion[];
  practiced: PracticedIndex;
  loading: boolean;
  searchQuery?: string;
  showCompany?: boolean;
  onPractice: (questions: BankQuestion[]) => void;
}) {
  const [page, setPage] = useState(1);
  const [selected, setSelected] = useState<string[]>([]);
  if (loading) return <Empty loading />;
  if (questions.length === 0) return <Empty title="No questions match" />;
  const done = questions.filter((q) => getPracticedQuestionInfo(q, practiced)).length;
  const next = nextUnpractised(questions, practiced);
  const pages = pageCount(questions.length, QUESTION_LIST_PAGE_SIZE);
  const current = Math.min(page, pages);
  const toggle = (id: string) => {
    if (selected.includes(id)) setSelected(selected.filter((x) => x !== id));
    else if (selected.length < MAX_BANK_PRACTICE) setSelected([...selected, id]);
  };
  const inOrder = (ids: readonly string[]) => questions.filter((q) => ids.includes(q.id));
  return (
    <div className={styles.stack}>
      <div className={styles.spread}>
        <span className={styles.hint}>
          {done} done · {questions.length - done} remaining
        </span>
        <div className={styles.row}>
          <Button size="sm" variant="ghost" disabled={next.length === 0} onClick={() => setSelected(next.map((q) => q.id))}>
            Select next ({next.length})
          </Button>
          <Button size="sm" variant="ghost" onClick={() => setSelected(questions.slice(0, MAX_BANK_PRACTICE).map((q) => q.id))}>
            Select all
          </Button>
          {selected.length > 0 ? (
            <Button size="sm" variant="primary" onClick={() => onPractice(inOrder(selected))}>
              Practice selected ({selected.length})
            </Button>
          ) : (
            <Button size="sm" variant="primary" disabled={next.length === 0} onClick={() => onPractice(next)}>
              Practice next
            </Button>
          )}
        </div>
      </div>
      {pageSlice(questions, current, QUESTION_LIST_PAGE_SIZE).map((q) => {
        const info = getPracticedQuestionInfo(q, practiced);
        return (
          <QuestionCard
            key={q.id}
            question={q}
            practiced={info}
            showCompany={showCompany}
            searchQuery={searchQuery}
            selected={selected.includes(q.id)}
            onToggle={() => toggle(q.id)}
            actions={
              <Button size="sm" onClick={() => onPractice([q])}>
                {info ? 'Retry' : 'Practice'}
              </Button>
            }
          />
        );
      })}
      <Pager page={current} pages={pages} onPage={setPage} />
    </div>
  );
}
