// A system-design question in the session: the design workbench, its drawing checked through
// the session's check (the grade becomes the question's turn, with the picture).
import { useMemo } from 'react';
import { evaluateDesignSubmission } from '../design/grading';
import { SystemDesignWorkbench } from '../design/SystemDesignWorkbench';
import { designDraft, designFeedback, designTurn } from './benchAnswers';
import { DESIGN_GRADE_FAILED } from './sessionLogic';
import type { WorkbenchProps } from './workbenchProps';

export function DesignBench({
  question,
  questionIndex,
  guideMarkdown,
  turn,
  initial,
  roleLevel,
  disabled,
  busy,
  onDraft,
  onCheck,
}: WorkbenchProps) {
  const verdict = turn?.design?.verdict;
  const feedback = useMemo(() => (verdict && verdict.score > 0 ? designFeedback(verdict) : null), [verdict]);
  return (
    <SystemDesignWorkbench
      question={question}
      problemKey={questionIndex}
      guideMarkdown={guideMarkdown}
      initialSceneJson={initial?.design?.sceneJson || undefined}
      disabled={disabled}
      busy={busy}
      feedback={feedback}
      onDraft={(draft) => onDraft(designDraft(draft))}
      onSubmit={(drawn) =>
        onCheck(async (signal) => {
          const result = await evaluateDesignSubmission({ question, submission: drawn, roleLevel, signal });
          return designTurn(question, drawn, result);
        }, DESIGN_GRADE_FAILED)
      }
    />
  );
}
