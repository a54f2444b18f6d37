// What the session hands the workbench of a question (and the workbench its bench of that kind).
import type { CodingLanguage } from '../runners/types';
import type { InterviewKind } from '../templates/templates';
import type { PracticeDraft, PracticeTurn } from '../results/types';
import type { BenchSubmission } from './engine/services';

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
  // A code or design workbench hands its answer to be checked; the verdict comes back on `turn`.
  onCheck: (submission: BenchSubmission) => void;
}
