// A spoken question in the session: the behavioural workbench, with the answer coach and a check
// of its own; the answer typed or spoken is the question's draft.
import { BehavioralWorkbench } from '../behavioral/BehavioralWorkbench';
import type { WorkbenchProps } from './workbenchProps';

export function SpokenBench({
  question,
  questionIndex,
  initial,
  roleLevel,
  onDraft,
  onStartRecording,
  highlight,
  speaking,
  paused,
  onPauseSpeech,
  onResumeSpeech,
  onReplaySpeech,
  canReplay,
}: WorkbenchProps) {
  return (
    <BehavioralWorkbench
      question={question}
      problemKey={questionIndex}
      roleLevel={roleLevel}
      highlight={highlight}
      speaking={speaking}
      paused={paused}
      onPauseSpeech={onPauseSpeech}
      onResumeSpeech={onResumeSpeech}
      onReplaySpeech={onReplaySpeech}
      onStopSpeech={onStartRecording}
      canReplay={canReplay}
      initialText={initial?.answer ?? ''}
      onDraft={(text) => onDraft(text.trim() ? { answer: text } : null)}
    />
  );
}
