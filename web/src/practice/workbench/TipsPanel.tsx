// Hints one step at a time, and the model answer on request.
import { useState } from 'react';
import { clipboard } from '../../bridge';
import { Button, Markdown, toast } from '../../ui';
import { CodePanel } from '../answers/CodePanel';
import { ModelAnswer } from '../answers/ModelAnswer';
import type { CodingLanguage } from '../runners/types';
import { SpeakButton } from '../speech/SpeakButton';
import type { WorkbenchFeedback } from './verdict';
import { insertableAnswer, splitHint } from './workbenchText';
import styles from './workbench.module.css';

export interface TipsPanelProps {
  feedback: WorkbenchFeedback | null;
  language: CodingLanguage;
  loading: boolean;
  disabled: boolean;
  onRequestHints?: () => void;
  onInsert(text: string): void;
}

export function TipsPanel({ feedback, language, loading, disabled, onRequestHints, onInsert }: TipsPanelProps) {
  const hints = feedback?.hints ?? [];
  const answer = feedback?.modelAnswer ?? '';
  // How many hints are shown, and whether the answer is, for the feedback they came with.
  const [shown, setShown] = useState<{ of: WorkbenchFeedback | null; steps: number; answer: boolean }>({ of: null, steps: 1, answer: false });
  const current = shown.of === feedback ? shown : { of: feedback, steps: 1, answer: false };
  const steps = Math.min(current.steps, hints.length);

  const copy = async () => {
    try {
      await clipboard.writeText(answer);
      toast('Answer copied', { variant: 'success' });
    } catch (error) {
      console.error('Copying the answer failed:', error);
    }
  };

  return (
    <div className={styles.tips} data-testid="workbench-tips">
      {onRequestHints && (
        <Button size="sm" onClick={onRequestHints} disabled={disabled || loading}>
          Get hints
        </Button>
      )}
      {hints.slice(0, steps).map((hint, i) => {
        const part = splitHint(hint);
        return (
          <div key={i} className={styles.hint}>
            <h4>
              Step {i + 1} of {hints.length}
            </h4>
            {part.text && <Markdown>{part.text}</Markdown>}
            {part.code !== null && (
              <>
                <CodePanel language={language} code={part.code} />
                <Button size="sm" variant="ghost" onClick={() => onInsert(part.code ?? '')}>
                  Insert into editor
                </Button>
              </>
            )}
          </div>
        );
      })}
      {steps < hints.length && (
        <Button size="sm" variant="ghost" onClick={() => setShown({ ...current, steps: steps + 1 })}>
          Step {steps + 1} of {hints.length}
        </Button>
      )}
      {answer && !current.answer && (
        <Button size="sm" variant="ghost" onClick={() => setShown({ ...current, answer: true })}>
          Show answer
        </Button>
      )}
      {answer && current.answer && (
        <div className={styles.answer} data-testid="workbench-answer">
          <ModelAnswer markdown={answer} category="coding" />
          <div className={styles.answerActions}>
            <SpeakButton content={answer} skipCode />
            <Button size="sm" variant="ghost" onClick={() => onInsert(insertableAnswer(answer))}>
              Insert into editor
            </Button>
            <Button size="sm" variant="ghost" onClick={() => void copy()}>
              Copy
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}
