// Where a question is answered. Every kind of question answers here through `AnswerInput` for
// now: the code and design workbenches take the "coding" and "system_design" kinds when they
// come, with the same properties (the question, its speech controls, the draft and the submit).
import { Pause, Play, RotateCcw } from 'lucide-react';
import { Button } from '../../ui';
import { SpokenText } from '../speech/SpokenText';
import type { WordSpan } from '../speech/wordFollower';
import styles from '../practice.module.css';
import type { InterviewKind } from '../templates/templates';
import { AnswerInput } from './AnswerInput';
import type { PracticeTurn } from './types';

export interface WorkbenchProps {
  kind: InterviewKind;
  question: string;
  questionIndex: number;
  highlight: WordSpan | null;
  speaking: boolean;
  paused: boolean;
  onPauseSpeech: () => void;
  onResumeSpeech: () => void;
  onReplaySpeech: () => void;
  canReplay: boolean;
  disabled: boolean;
  initialText: string;
  onStartRecording: () => void;
  onDraft: (text: string) => void;
  onSubmit: (text: string) => void;
  // A code or design workbench checks its answer through this: `grade` gives the question's
  // turn with its verdict; `failure` is the text shown when grading fails.
  onCheck?: (grade: (signal: AbortSignal) => Promise<PracticeTurn>, failure: string) => void;
}

export function SpeechControls({ speaking, paused, onPauseSpeech, onResumeSpeech, onReplaySpeech, canReplay }: Pick<WorkbenchProps, 'speaking' | 'paused' | 'onPauseSpeech' | 'onResumeSpeech' | 'onReplaySpeech' | 'canReplay'>) {
  return (
    <div className={styles.row}>
      {speaking && !paused && (
        <Button size="sm" variant="ghost" onClick={onPauseSpeech}>
          <Pause size={14} /> Pause
        </Button>
      )}
      {paused && (
        <Button size="sm" variant="ghost" onClick={onResumeSpeech}>
          <Play size={14} /> Resume
        </Button>
      )}
      <Button size="sm" variant="ghost" disabled={!canReplay} onClick={onReplaySpeech}>
        <RotateCcw size={14} /> Replay question
      </Button>
    </div>
  );
}

function SpokenWorkbench(props: WorkbenchProps) {
  return (
    <div className={styles.stack}>
      <div className={styles.question} data-testid="question-text" aria-live="polite">
        <SpokenText text={props.question} highlight={props.highlight} />
      </div>
      <SpeechControls {...props} />
      <AnswerInput
        key={props.questionIndex}
        disabled={props.disabled}
        initialText={props.initialText}
        onStartRecording={props.onStartRecording}
        onTextChange={props.onDraft}
        onSubmit={props.onSubmit}
        clearOnSubmit={false}
        submitLabel="Submit answer"
      />
    </div>
  );
}

export function Workbench(props: WorkbenchProps) {
  return <SpokenWorkbench {...props} />;
}
