// Where a spoken question is answered: the question and the coach on the left, the answer
// (spoken or typed) on the right. Every change of the answer is the draft the session keeps;
// Check grades it on request, and the stronger version it returns can become the draft.
// Recording an answer stops the question's speech.
import { Copy } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { Button, toast } from '../../ui';
import { ModelAnswer } from '../answers/ModelAnswer';
import { copyAnswer } from '../answers/copyAnswer';
import { evaluateBehavioralAnswer, type BehavioralGrade } from '../coaching/behavioral';
import { FrameQuestion, WorkbenchFrame, type FrameTab } from '../frame/WorkbenchFrame';
import { AnswerInput } from '../recording/AnswerInput';
import { cancelSpeech } from '../speech/player';
import { useSpeechState } from '../speech/useSpeechState';
import { BehavioralHints } from './BehavioralHints';
import styles from './behavioral.module.css';

export interface BehavioralWorkbenchProps {
  question: string;
  companyHint?: string;
  roleLevel?: string;
  initialText?: string;
  onDraft: (text: string) => void;
  // Which question this is, when the text alone does not tell: a question that streams in grows
  // without becoming another one.
  problemKey?: number | string;
}

type Tab = 'question' | 'coach' | 'feedback';

export function gradeLabel(score: number): 'Strong' | 'Solid' | 'Needs work' {
  if (score >= 4) return 'Strong';
  if (score >= 3) return 'Solid';
  return 'Needs work';
}

export function BehavioralWorkbench(props: BehavioralWorkbenchProps) {
  // A new question starts from its own initial text, without a grade.
  return <WorkbenchFor key={props.problemKey ?? props.question} {...props} />;
}

function WorkbenchFor({ question, companyHint, roleLevel, initialText = '', onDraft }: BehavioralWorkbenchProps) {
  const [tab, setTab] = useState<Tab>('question');
  const [draft, setDraft] = useState(initialText);
  // The answer box is remounted with this text when the stronger version replaces the draft.
  const [loaded, setLoaded] = useState({ text: initialText, version: 0 });
  const [grade, setGrade] = useState<BehavioralGrade | null>(null);
  const [checking, setChecking] = useState(false);
  const request = useRef<AbortController | null>(null);
  const { speaking } = useSpeechState();

  useEffect(() => () => request.current?.abort(), []);

  const changeDraft = (text: string) => {
    setDraft(text);
    onDraft(text);
  };

  const check = async () => {
    request.current?.abort();
    const controller = new AbortController();
    request.current = controller;
    setChecking(true);
    try {
      const next = await evaluateBehavioralAnswer({ question, answer: draft.trim(), roleLevel, signal: controller.signal });
      if (controller.signal.aborted) return;
      setGrade(next);
      setTab('feedback');
    } catch (error) {
      if (controller.signal.aborted) return;
      console.error('Behavioral grading failed:', error);
      toast('Couldn’t grade the answer', { variant: 'error' });
    } finally {
      if (request.current === controller) {
        request.current = null;
        setChecking(false);
      }
    }
  };

  const loadStronger = (text: string) => {
    setLoaded((prev) => ({ text, version: prev.version + 1 }));
    changeDraft(text);
    toast('Stronger version loaded into your draft; edit as you like');
  };

  const hasDraft = draft.trim() !== '';
  const tabs: FrameTab<Tab>[] = [
    {
      id: 'question',
      label: 'Question',
      content: (
        <>
          <div className={styles.row}>
            <span className={styles.badge}>Behavioral</span>
            {companyHint && <span className={styles.muted}>{companyHint}</span>}
          </div>
          <FrameQuestion text={question} testId="behavioral-question" />
        </>
      ),
    },
    { id: 'coach', label: 'Coach', content: <BehavioralHints question={question} roleLevel={roleLevel} /> },
  ];
  if (grade) tabs.push({ id: 'feedback', label: 'Feedback', content: <GradeView grade={grade} onLoad={loadStronger} /> });

  return (
    <WorkbenchFrame tabs={tabs} tab={tab} onTabChange={setTab}>
      <section className={styles.answerSide}>
        <div className={styles.row}>
          {hasDraft && <span className={styles.badge}>Draft saved in view</span>}
          {speaking && (
            <span className={styles.badge} data-tone="live">
              Speaking
            </span>
          )}
          <span className={styles.spacer} />
          <Button size="sm" variant="primary" disabled={!hasDraft || checking} onClick={() => void check()} data-testid="behavioral-check">
            {checking ? 'Checking…' : grade ? 'Re-check' : 'Check answer'}
          </Button>
        </div>
        <AnswerInput key={loaded.version} initialText={loaded.text} hideSubmitButton onStartRecording={cancelSpeech} onTextChange={changeDraft} />
      </section>
    </WorkbenchFrame>
  );
}

function GradeView({ grade, onLoad }: { grade: BehavioralGrade; onLoad: (text: string) => void }) {
  const label = gradeLabel(grade.score);
  return (
    <div className={styles.stack} data-testid="behavioral-feedback">
      <span className={styles.badge} data-tone={label === 'Needs work' ? 'fail' : 'pass'}>
        {label} · {grade.score}/5
      </span>
      {grade.summary && <p className={styles.feedback}>{grade.summary}</p>}
      <GradeList title="Strengths" items={grade.strengths} />
      <GradeList title="Improve" items={grade.improvements} />
      {grade.modelAnswer && (
        <section className={styles.card}>
          <div className={styles.row}>
            <h3 className={styles.cardTitle}>Stronger version of your answer</h3>
            <Button size="icon" variant="ghost" aria-label="Copy" title="Copy" onClick={() => void copyAnswer(grade.modelAnswer)}>
              <Copy size={16} />
            </Button>
          </div>
          <ModelAnswer markdown={grade.modelAnswer} category="behavioral" />
          <Button size="sm" onClick={() => onLoad(grade.modelAnswer)}>
            Load into my draft
          </Button>
        </section>
      )}
    </div>
  );
}

function GradeList({ title, items }: { title: string; items: readonly string[] }) {
  if (items.length === 0) return null;
  return (
    <section className={styles.card}>
      <h3 className={styles.cardTitle}>{title}</h3>
      <ul className={styles.list}>
        {items.map((item, i) => (
          <li key={`${i}-${item}`}>{item}</li>
        ))}
      </ul>
    </section>
  );
}
