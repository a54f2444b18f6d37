// A coding question in the session: the code workbench, graded through the session's check (the
// grade becomes the question's turn), with hints on request that never count as a grade.
import { useEffect, useMemo, useRef, useState } from 'react';
import { isAbortError } from '../../bridge';
import { toast } from '../../ui';
import type { CodingLanguage } from '../runners/types';
import { CodeWorkbench } from '../workbench/CodeWorkbench';
import { generateCodingHints } from '../workbench/grading';
import type { WorkbenchFeedback } from '../workbench/verdict';
import { codingDraft, codingStart, gradeFeedback, hintsFeedback } from './benchAnswers';
import type { WorkbenchProps } from './workbenchProps';

export const HINTS_FAILED = 'Couldn’t fetch hints';

export function CodingBench({ question, turn, initial, roleLevel, roundLanguage, disabled, busy, onDraft, onCheck }: WorkbenchProps) {
  const verdict = turn?.coding?.verdict;
  const graded = useMemo(() => (verdict && verdict.score > 0 ? gradeFeedback(verdict) : null), [verdict]);
  // Hints asked for after the grade now shown; a newer grade takes their place.
  const [hints, setHints] = useState<{ after: WorkbenchFeedback | null; feedback: WorkbenchFeedback } | null>(null);
  const [hintsLoading, setHintsLoading] = useState(false);
  const hintRequest = useRef<AbortController | null>(null);
  useEffect(() => () => hintRequest.current?.abort(), []);

  const feedback = hints && hints.after === graded ? hints.feedback : graded;
  const start = codingStart(initial?.coding);

  const requestHints = async (code: string, language: CodingLanguage) => {
    hintRequest.current?.abort();
    const controller = new AbortController();
    hintRequest.current = controller;
    setHintsLoading(true);
    try {
      const reply = await generateCodingHints({ question, code, language, roleLevel, signal: controller.signal });
      if (controller.signal.aborted) return;
      setHints({ after: graded, feedback: hintsFeedback(reply) });
    } catch (reason) {
      if (controller.signal.aborted || isAbortError(reason)) return;
      console.warn('Coding hints failed:', reason);
      toast(HINTS_FAILED, { variant: 'error' });
    } finally {
      if (hintRequest.current === controller) {
        hintRequest.current = null;
        setHintsLoading(false);
      }
    }
  };

  return (
    <CodeWorkbench
      question={question}
      disabled={disabled}
      busy={busy}
      feedback={feedback}
      initialCode={start.initialCode}
      initialLanguage={start.initialLanguage}
      roundLanguage={roundLanguage}
      hintsLoading={hintsLoading}
      onRequestHints={(code, language) => void requestHints(code, language)}
      onDraft={(answer) => onDraft(codingDraft(answer))}
      onSubmit={(answer) => onCheck({ kind: 'coding', answer })}
    />
  );
}
