// The graded interview: the overall score and coaching, then each question with the answer
// given, what worked, what to improve and an answer to study (read aloud or copied).
import { Copy, Trash2 } from 'lucide-react';
import { memo, useEffect, useState } from 'react';
import { clipboard } from '../../bridge';
import { Button, Dialog, Markdown, toast } from '../../ui';
import { ModelAnswer } from '../answers/ModelAnswer';
import { formatModelAnswerText } from '../answers/modelAnswer';
import { Badge, ScoreBadge } from '../base/parts';
import styles from '../base/practice.module.css';
import { SpeakButton } from '../speech/SpeakButton';
import type { AnswerLayout } from './reportStyle';
import type { AssessedQuestion, InterviewAssessment } from './types';

export const DELETE_RESULT_TITLE = 'Delete this result?';
export const DELETE_RESULT_TEXT = 'This permanently removes the saved assessment. This can’t be undone.';
export const DESIGN_SUBMITTED = 'System design diagram submitted.';

// An answer that is the inventory a design workbench writes, not prose to show.
export function isDesignInventory(answer: string): boolean {
  const t = answer.trim();
  if (/^#{1,6}\s*System design diagram/i.test(t)) return true;
  if (/^Components:/m.test(t) && /^Connections:/m.test(t)) return true;
  return t.includes('Shapes / labels:');
}

function List({ items }: { items: readonly string[] }) {
  if (items.length === 0) return <p className={styles.muted}>None noted.</p>;
  return (
    <ul className={styles.list}>
      {items.map((item, i) => (
        <li key={i}>{item}</li>
      ))}
    </ul>
  );
}

async function copyAnswer(text: string): Promise<void> {
  try {
    await clipboard.writeText(text);
    toast('Answer copied');
  } catch (reason) {
    console.warn('Copying the answer failed:', reason);
  }
}

// Model answers appear one per task after the report's first render: each brings a code editor,
// and twenty made in one go would hold the page for a long moment.
const FIRST_ANSWERS = 2;

function useRevealed(count: number): number {
  const [revealed, setRevealed] = useState(Math.min(FIRST_ANSWERS, count));
  useEffect(() => {
    if (revealed >= count) return;
    const t = setTimeout(() => setRevealed((r) => Math.min(count, r + 1)), 0);
    return () => clearTimeout(t);
  }, [revealed, count]);
  return revealed;
}

interface QuestionFeedbackProps {
  q: AssessedQuestion;
  n: number;
  coding: boolean;
  layout: AnswerLayout;
  showAnswer: boolean;
}

const QuestionFeedback = memo(function QuestionFeedback({ q, n, coding, layout, showAnswer }: QuestionFeedbackProps) {
  const study = formatModelAnswerText(q);
  return (
    <article className={styles.card} data-testid="question-feedback">
      <div className={styles.spread}>
        <h4>Question {n}</h4>
        <div className={styles.row}>
          {coding && <Badge tone={q.score >= 4 ? 'success' : 'destructive'}>{q.score >= 4 ? 'Pass' : 'Fail'}</Badge>}
          <ScoreBadge score={q.score} />
        </div>
      </div>
      <div className={styles.stack}>
        <strong>Interviewer asked</strong>
        <p className={styles.pre}>{q.question}</p>
      </div>
      <div className={styles.stack}>
        <strong>{coding ? 'Your submission' : 'Your answer'}</strong>
        {q.designImageBase64 && <img className={styles.designImage} alt="Your design" src={`data:image/png;base64,${q.designImageBase64}`} />}
        {/* Submitted code comes fenced, with its run output; typed answers are rich text. */}
        {isDesignInventory(q.answer) ? <p className={styles.muted}>{DESIGN_SUBMITTED}</p> : <Markdown>{q.answer}</Markdown>}
      </div>
      <div className={styles.columns}>
        <div className={styles.stack}>
          <strong>What worked</strong>
          <List items={q.strengths} />
        </div>
        <div className={styles.stack}>
          <strong>Improve</strong>
          <List items={q.improvements} />
        </div>
      </div>
      {study && (
        <div className={styles.answerBox}>
          <div className={styles.spread}>
            <strong>Answer</strong>
            <div className={styles.row}>
              <SpeakButton content={study} skipCode />
              <Button size="icon" variant="ghost" aria-label="Copy answer" onClick={() => void copyAnswer(study)}>
                <Copy size={14} />
              </Button>
            </div>
          </div>
          {q.modelAnswerHint && <p className={styles.muted}>{q.modelAnswerHint}</p>}
          {q.modelAnswer && showAnswer && <ModelAnswer markdown={q.modelAnswer} category={layout} />}
        </div>
      )}
    </article>
  );
});

export interface AssessmentReportProps {
  assessment: InterviewAssessment;
  templateTitle: string;
  coding: boolean;
  // The layout of each question's model answer (without one: code in a coding session, else text).
  answerLayouts?: readonly AnswerLayout[];
  onPracticeAgain: () => void;
  onBackToSetup: () => void;
  onDelete?: () => void;
}

export function AssessmentReport({ assessment, templateTitle, coding, answerLayouts, onPracticeAgain, onBackToSetup, onDelete }: AssessmentReportProps) {
  const [confirming, setConfirming] = useState(false);
  const revealed = useRevealed(assessment.questions.length);
  return (
    <section className={styles.report} aria-label="Assessment">
      <div className={styles.spread}>
        <div>
          <h2 style={{ margin: 0 }}>Assessment: {templateTitle}</h2>
          <p className={styles.muted}>
            {coding ? 'Pass/fail feedback on each solution, plus answers you can study.' : 'Feedback on what to improve, plus an answer for each question.'}
          </p>
        </div>
        <div className={styles.row}>
          <Button onClick={onBackToSetup}>Choose another</Button>
          <Button variant="primary" onClick={onPracticeAgain}>
            Practice again
          </Button>
          {onDelete && (
            <Button variant="ghost" size="icon" aria-label="Delete result" onClick={() => setConfirming(true)}>
              <Trash2 size={16} />
            </Button>
          )}
        </div>
      </div>
      <article className={styles.card} aria-label="Overall">
        <div className={styles.spread}>
          <h3>Overall</h3>
          <ScoreBadge score={assessment.overallScore} />
        </div>
        <strong>Summary</strong>
        <p className={styles.pre}>{assessment.overallSummary}</p>
        <div className={styles.columns}>
          <div className={styles.stack}>
            <strong>Strengths</strong>
            <List items={assessment.strengths} />
          </div>
          <div className={styles.stack}>
            <strong>Areas to improve</strong>
            <List items={assessment.improvements} />
          </div>
        </div>
        <strong>Recommendations</strong>
        <List items={assessment.recommendations} />
      </article>
      {assessment.questions.length > 0 && <h3>Per-question feedback</h3>}
      {assessment.questions.map((q, i) => (
        <QuestionFeedback
          key={i}
          q={q}
          n={i + 1}
          coding={coding}
          layout={answerLayouts ? (answerLayouts[i] ?? null) : coding ? 'coding' : null}
          showAnswer={i < revealed}
        />
      ))}
      <Dialog
        open={confirming}
        onOpenChange={setConfirming}
        title={DELETE_RESULT_TITLE}
        description={DELETE_RESULT_TEXT}
        actions={
          <>
            <Button onClick={() => setConfirming(false)}>Cancel</Button>
            <Button
              variant="danger"
              onClick={() => {
                setConfirming(false);
                onDelete?.();
              }}
            >
              Delete
            </Button>
          </>
        }
      />
    </section>
  );
}
