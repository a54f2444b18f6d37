// What the workbench is shown after a grade or a hint request.
import type { CodingVerdict } from './grading';

// A hint-only verdict (hints without a grade) carries `tipsOnly`, a score of 0 and no pass.
export type WorkbenchFeedback = CodingVerdict & { tipsOnly?: boolean; hintDiagrams?: unknown[] };

export function isGraded(feedback: WorkbenchFeedback | null | undefined): feedback is WorkbenchFeedback {
  return !!feedback && !feedback.tipsOnly;
}
