import { useEffect, useState } from 'react';
import { ModelAnswer, type ModelAnswerProps } from '../../practice';
import { Button, Markdown, Spinner } from '../../ui';
import { questionBank, type ExampleQuestion } from './bank';
import styles from './walkthroughs.module.css';

export interface ExampleQuestionsProps {
  category: string;
  role?: string;
  limit?: number;
}

// The model-answer layout of a bank category (product and technical answers have none of their own).
function answerCategory(category: string): ModelAnswerProps['category'] {
  return category === 'behavioral' || category === 'coding' || category === 'system_design' ? category : null;
}

// Real questions from the bank with their model answers; one answer open at a time.
export function ExampleQuestions({ category, role, limit = 4 }: ExampleQuestionsProps) {
  const key = `${category}|${role ?? ''}|${limit}`;
  // The answer of the latest query, with the query it answers.
  const [loaded, setLoaded] = useState<{ key: string; rows: ExampleQuestion[] } | null>(null);
  const [open, setOpen] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void questionBank()
      .examples({ category, role }, limit)
      .then((rows) => {
        if (live) setLoaded({ key, rows: rows.slice(0, limit) });
      });
    return () => {
      live = false;
    };
  }, [key, category, role, limit]);

  if (!loaded || loaded.key !== key) return <Spinner />;
  const questions = loaded.rows;
  if (questions.length === 0) return <p className={styles.muted}>No verified example questions with a model answer yet for this topic.</p>;
  const format = questionBank().format ?? ((text: string) => text);
  return (
    <ul className={styles.questions}>
      {questions.map((q) => (
        <li key={q.id} className={styles.questionCard}>
          <div className={styles.questionMeta}>
            {q.companyName && <span className={styles.company}>{q.companyName}</span>}
            {q.difficulty && (
              <span className={styles.chip} data-difficulty={q.difficulty}>
                {q.difficulty}
              </span>
            )}
          </div>
          <Markdown>{format(q.question)}</Markdown>
          <Button size="sm" aria-expanded={open === q.id} onClick={() => setOpen(open === q.id ? null : q.id)}>
            {open === q.id ? 'Hide model answer' : 'Show model answer'}
          </Button>
          {open === q.id && <ModelAnswer className={styles.answer} markdown={q.modelAnswer} category={answerCategory(category)} />}
        </li>
      ))}
    </ul>
  );
}
