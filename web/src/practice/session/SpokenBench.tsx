// A spoken question in the session: the behavioural workbench, with the answer coach and a check
// of its own; the answer typed or spoken is the question's draft.
import { BehavioralWorkbench } from '../behavioral/BehavioralWorkbench';
import type { WorkbenchProps } from './workbenchProps';

export function SpokenBench({ question, questionIndex, initial, roleLevel, onDraft }: WorkbenchProps) {
  return (
    <BehavioralWorkbench
      question={question}
      problemKey={questionIndex}
      roleLevel={roleLevel}
      initialText={initial?.answer ?? ''}
      onDraft={(text) => onDraft(text.trim() ? { answer: text } : null)}
    />
  );
}
