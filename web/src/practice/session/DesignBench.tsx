// A system-design question in the session: the design workbench, its drawing checked through
// the session's check (the grade becomes the question's turn, with the picture).
import { useMemo } from 'react';
import { SystemDesignWorkbench } from '../design/SystemDesignWorkbench';
import { designDraft, designFeedback } from './benchAnswers';
import type { WorkbenchProps } from './workbenchProps';

export function DesignBench({ question, questionIndex, guideMarkdown, turn, initial, disabled, busy, onDraft, onCheck }: WorkbenchProps) {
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
      onSubmit={(drawing) => onCheck({ kind: 'design', drawing })}
    />
  );
}
