// How the answers of the code and design workbenches become the session's drafts and turns, and
// how a turn's grade goes back to its workbench as the feedback shown.
import { formatDesignAnswer, type DesignDraft, type DesignSubmission as DrawnDesign } from '../design/designAnswer';
import type { DesignVerdict } from '../design/verdict';
import { isCodingLanguage } from '../workbench/language';
import { formatCodingAnswer, type CodingAnswer } from '../workbench/answer';
import type { CodingHints, CodingVerdict } from '../workbench/grading';
import type { WorkbenchFeedback } from '../workbench/verdict';
import type { CodingLanguage } from '../runners/types';
import type { CodingSubmission, PracticeDraft, PracticeTurn, PracticeVerdict } from '../results/types';

function submission(answer: CodingAnswer): CodingSubmission {
  const coding: CodingSubmission = {
    language: answer.language,
    code: answer.code,
    stdout: answer.run?.stdout ?? '',
    stderr: answer.run?.stderr ?? '',
  };
  if (answer.run) coding.timedOut = answer.run.timedOut;
  return coding;
}

// A code draft: the formatted answer with its code and last run; none for an untouched editor.
export function codingDraft(answer: CodingAnswer | null): PracticeDraft | null {
  if (!answer) return null;
  return { answer: formatCodingAnswer(answer), coding: submission(answer) };
}

// The turn of a graded code answer.
export function codingTurn(question: string, answer: CodingAnswer, verdict: CodingVerdict): PracticeTurn {
  return { question, answer: formatCodingAnswer(answer), coding: { ...submission(answer), verdict } };
}

// Where the workbench starts for a question: the draft's or the answered turn's code.
export function codingStart(coding: CodingSubmission | undefined): { initialCode?: string; initialLanguage?: CodingLanguage } {
  if (!coding || !isCodingLanguage(coding.language)) return {};
  return { initialCode: coding.code, initialLanguage: coding.language };
}

// A turn's grade as the workbench shows it.
export function gradeFeedback(verdict: PracticeVerdict): WorkbenchFeedback {
  return {
    passed: verdict.passed ?? verdict.score >= 4,
    score: verdict.score,
    feedback: verdict.feedback ?? '',
    strengths: verdict.strengths ?? [],
    improvements: verdict.improvements ?? [],
    hints: verdict.hints ?? [],
    modelAnswer: verdict.modelAnswer ?? '',
  };
}

// Hints asked for without a grade: shown by the workbench, never a grade of the turn.
export function hintsFeedback({ hints, modelAnswer }: CodingHints): WorkbenchFeedback {
  return { tipsOnly: true, hintDiagrams: [], passed: false, score: 0, feedback: '', strengths: [], improvements: [], hints, modelAnswer };
}

// A design draft: the formatted answer with its element summary and scene; none for an empty
// canvas.
export function designDraft(draft: DesignDraft | null): PracticeDraft | null {
  if (!draft) return null;
  return {
    answer: formatDesignAnswer({ imageBase64: null, elementSummary: draft.elementSummary, notesAndComments: draft.notesAndComments }),
    design: { elementSummary: draft.elementSummary, sceneJson: draft.sceneJson, hasImage: false, imageBase64: null },
  };
}

// The turn of a checked drawing, with its picture.
export function designTurn(question: string, drawn: DrawnDesign, verdict: DesignVerdict): PracticeTurn {
  return {
    question,
    answer: formatDesignAnswer(drawn),
    design: { elementSummary: drawn.elementSummary, sceneJson: drawn.sceneJson, hasImage: drawn.imageBase64 !== null, imageBase64: drawn.imageBase64, verdict },
  };
}

// A design turn's grade as the design workbench shows it.
export function designFeedback(verdict: PracticeVerdict): DesignVerdict {
  return { ...gradeFeedback(verdict), hintDiagrams: verdict.hintDiagrams ?? [] };
}
