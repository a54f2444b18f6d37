// One bank question: its badges, the question (its search words marked while searching), and its
// model answer to reveal, read aloud or study.
import dayjs from 'dayjs';
import { useState, type ReactNode } from 'react';
import { Button, Highlight, Markdown } from '../../ui';
import { ModelAnswer } from '../answers/ModelAnswer';
import { Badge, capitalize } from '../base/parts';
import styles from '../base/practice.module.css';
import { SpeakButton } from '../speech/SpeakButton';
import type { BankQuestion } from './bankQueries';
import { formatBankQuestion } from './formatQuestion';
import { categoryLabel } from './labels';
import type { PracticedInfo } from './practised';

export function practicedLabel(info: PracticedInfo): string {
  const day = dayjs(info.lastPracticedAt).format('MMM D, YYYY');
  return info.score === undefined ? `Practiced ${day}` : `Practiced ${day} · best ${info.score}/5`;
}

export interface QuestionCardProps {
  question: BankQuestion;
  practiced?: PracticedInfo | null;
  showCompany?: boolean;
  searchQuery?: string;
  selected?: boolean;
  onToggle?: () => void;
  actions?: ReactNode;
}

export function QuestionCard({ question, practiced, showCompany = false, searchQuery = '', selected, onToggle, actions }: QuestionCardProps) {
  const [open, setOpen] = useState(false);
  const text = formatBankQuestion(question.question);
  const answer = (question.model_answer ?? '').trim();
  return (
    <article className={styles.card} data-testid="question-card">
      <div className={styles.row}>
        {onToggle && <input type="checkbox" aria-label="Select question" checked={selected ?? false} onChange={onToggle} />}
        {practiced && (
          <span title={practicedLabel(practiced)}>
            <Badge tone="success">Done</Badge>
          </span>
        )}
        {showCompany && question.company_name && <Badge>{question.company_name}</Badge>}
        <Badge>{categoryLabel(question.category)}</Badge>
        {question.difficulty && <Badge>{capitalize(question.difficulty)}</Badge>}
        {question.role_level && <Badge>{question.role_level}</Badge>}
        {question.tags.slice(0, 3).map((t) => (
          <Badge key={t}>{t}</Badge>
        ))}
      </div>
      {(question.stage || question.reported_at || practiced) && (
        <span className={styles.hint}>
          {[question.stage, question.reported_at ? `reported ${dayjs(question.reported_at).format('MMMM YYYY')}` : '', practiced ? practicedLabel(practiced) : '']
            .filter(Boolean)
            .join(' · ')}
        </span>
      )}
      {searchQuery.trim().length >= 2 ? (
        <p className={styles.pre}>
          <Highlight text={text} query={searchQuery} />
        </p>
      ) : (
        <Markdown>{text}</Markdown>
      )}
      <div className={styles.row}>
        {answer && (
          <Button size="sm" variant="ghost" onClick={() => setOpen(!open)} aria-expanded={open}>
            {open ? 'Hide answer' : 'Answer'}
          </Button>
        )}
        {answer && open && <SpeakButton content={answer} skipCode />}
        {actions}
      </div>
      {answer && open && (
        <ModelAnswer
          markdown={answer}
          category={question.category === 'coding' || question.category === 'system_design' || question.category === 'behavioral' ? question.category : null}
        />
      )}
    </article>
  );
}
