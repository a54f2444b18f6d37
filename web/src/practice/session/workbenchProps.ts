// What the session hands the workbench of a question (and the workbench its bench of that kind).
import type { CodingLanguage } from '../runners/types';
import type { InterviewKind } from '../templates/templates';
import type { PracticeDraft, PracticeTurn } from '../results/types';

export interface WorkbenchProps {
  kind: InterviewKind;
  question: string;
  questionIndex: number;
  // No answer can be checked or changed (the question is loading, or an answered code or design
  // question is reviewed).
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
  // The question's prepared model answer (a design's guide).
  guideMarkdown?: string;
  onDraft: (draft: PracticeDraft | null) => void;
  // A code or design workbench checks its answer through this: `grade` gives the question's
  // turn with its verdict; `failure` is the text shown when grading fails.
  onCheck: (grade: (signal: AbortSignal) => Promise<PracticeTurn>, failure: string) => void;
}
