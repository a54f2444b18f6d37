// Where a question is answered, by its kind: a coding question in the code workbench, every
// other kind through `AnswerInput` (the design and behavioural workbenches take their kinds with
// the same properties). A workbench reports its draft as it changes and checks its answer
// through `onCheck`.
import { Pause, Play, RotateCcw } from 'lucide-react';
import { Button } from '../../ui';
import type { CodingLanguage } from '../runners/types';
import { SpokenText } from '../speech/SpokenText';
import type { WordSpan } from '../speech/wordFollower';
import styles from '../practice.module.css';
import type { InterviewKind } from '../templates/templates';
import { AnswerInput } from './AnswerInput';
import { CodingBench } from './CodingBench';
import type { PracticeDraft, PracticeTurn } from './types';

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
  // No answer can be given or changed (the question is loading, or an answered one is reviewed).
  disabled: boolean;
  // The session is grading this question's answer.
  busy?: boolean;
  // Where the answer starts: the newest question's draft, or the answered turn under review.
  initial: PracticeDraft | null;
  // The question's turn, once it has one (it carries the grade of a check).
  turn?: PracticeTurn;
  roleLevel?: string;
  // A loop round's fixed language for its code.
  roundLanguage?: CodingLanguage;
  onStartRecording: () => void;
  onDraft: (draft: PracticeDraft | null) => void;
  onSubmit: (text: string) => void;
  // A code or design workbench checks its answer through this: `grade` gives the question's
  // turn with its verdict; `failure` is the text shown when grading fails.
  onCheck: (grade: (signal: AbortSignal) => Promise<PracticeTurn>, failure: string) => void;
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
        initialText={props.initial?.answer ?? ''}
        onStartRecording={props.onStartRecording}
        onTextChange={(text) => props.onDraft(text.trim() ? { answer: text } : null)}
        onSubmit={props.onSubmit}
        clearOnSubmit={false}
        submitLabel="Submit answer"
      />
    </div>
  );
}

export function Workbench(props: WorkbenchProps) {
  // Each question opens its own workbench, started from its draft or its turn.
  if (props.kind === 'coding') return <CodingBench key={props.questionIndex} {...props} />;
  return <SpokenWorkbench {...props} />;
}
