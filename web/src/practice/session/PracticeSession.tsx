// A running practice interview on screen: the session engine (engine/) runs it; this shows its
// head, the question numbers, what goes wrong, and the question's workbench, and at the end the
// report.
import { AlertBanner, Button, Spinner } from '../../ui';
import styles from '../base/practice.module.css';
import { QuestionVoiceContext } from '../frame/useQuestionSpeech';
import { AssessmentReport } from '../results/AssessmentReport';
import { askedCategories, reportStyle } from '../results/reportStyle';
import type { InterviewTemplate } from '../templates/templates';
import type { SessionCompletion } from './engine/SessionEngine';
import { sessionView } from './engine/state';
import { QuestionNav } from './QuestionNav';
import { SessionHeader } from './SessionHeader';
import { usePracticeSession } from './usePracticeSession';
import { Workbench } from './Workbench';

export type { SessionCompletion } from './engine/SessionEngine';
export type { SessionPhase } from './engine/state';

export interface PracticeSessionProps {
  template: InterviewTemplate;
  onExit: () => void;
  onRestart: () => void;
  deadlineAt?: number;
  onCompleted?: (completion: SessionCompletion) => void;
}

export function PracticeSession(props: PracticeSessionProps) {
  const { template, onExit, onRestart } = props;
  const { session, state, highlight } = usePracticeSession(props);
  const { phase, error } = state;

  if (phase === 'done' && state.assessment) {
    const style = reportStyle(state.turns, askedCategories(template, state.turns));
    return (
      <AssessmentReport
        assessment={state.assessment}
        templateTitle={template.title}
        coding={style.graded}
        answerLayouts={style.layouts}
        onPracticeAgain={onRestart}
        onBackToSetup={onExit}
        onDelete={state.resultId ? () => session.deleteResult() : undefined}
      />
    );
  }

  const view = sessionView(state, template);
  const voice = { highlight, replay: !state.muted && phase === 'awaiting-answer' ? () => session.replay() : null };
  return (
    <section className={styles.session} aria-label="Practice session" data-phase={phase}>
      <SessionHeader session={session} state={state} shownIndex={view.shownIndex} />
      <QuestionNav session={session} state={state} view={view} />
      {error && (
        <AlertBanner
          variant="error"
          title="Something went wrong"
          description={error.message}
          action={
            error.retry && (
              <Button size="sm" onClick={() => session.retry()}>
                Retry
              </Button>
            )
          }
        />
      )}
      {phase === 'assessing' && <AlertBanner variant="loading" title="Grading your interview…" />}
      {phase === 'loading-question' && !state.question && (
        <div className={styles.row}>
          <Spinner /> <span className={styles.hint}>The interviewer is thinking…</span>
        </div>
      )}
      {view.showBench && (
        <QuestionVoiceContext.Provider value={voice}>
          <Workbench
            kind={view.kind}
            question={view.shownQuestion}
            questionIndex={view.shownIndex}
            disabled={view.benchDisabled}
            busy={phase === 'grading-code'}
            initial={view.initial}
            turn={view.shownTurn}
            roleLevel={template.roleLevel}
            roundLanguage={template.codingLanguage}
            guideMarkdown={template.customModelAnswers?.[view.shownIndex] || undefined}
            onDraft={(draft) => session.draft(view.shownIndex, draft)}
            onCheck={(submission) => void session.check(view.shownIndex, submission)}
          />
        </QuestionVoiceContext.Provider>
      )}
    </section>
  );
}
