// The records of a practice session: one asked question and its answer, the graded assessment,
// and a saved result.
import type { QuestionCategory } from '../templates/templates';

// The verdict of a code or design check (set by the workbenches).
export interface PracticeVerdict {
  score: number;
  passed?: boolean;
  feedback?: string;
  strengths?: string[];
  improvements?: string[];
  modelAnswer?: string;
  // The progressive hints a grade came with (shown again while the question is on screen), and
  // for a design the diagram of each.
  hints?: string[];
  hintDiagrams?: string[];
}

export interface CodingSubmission {
  language: string;
  code: string;
  stdout: string;
  stderr: string;
  timedOut?: boolean;
  verdict?: PracticeVerdict;
}

export interface DesignSubmission {
  elementSummary: string;
  sceneJson: string;
  hasImage: boolean;
  imageBase64: string | null;
  verdict?: PracticeVerdict;
}

export interface PracticeTurn {
  question: string;
  answer: string;
  coding?: CodingSubmission;
  design?: DesignSubmission;
}

// What is drafted for a question before it becomes a turn: the answer text and, for code or a
// design, what it was made from.
export type PracticeDraft = Omit<PracticeTurn, 'question'>;

export interface AssessedQuestion {
  question: string;
  answer: string;
  score: number;
  strengths: string[];
  improvements: string[];
  modelAnswerHint: string;
  modelAnswer: string;
  designImageBase64: string | null;
}

export interface InterviewAssessment {
  overallScore: number;
  overallSummary: string;
  strengths: string[];
  improvements: string[];
  recommendations: string[];
  questions: AssessedQuestion[];
}

export interface InterviewResult {
  id: string;
  templateId: string;
  templateTitle: string;
  createdAt: number;
  assessment: InterviewAssessment;
  turns: PracticeTurn[];
  bankQuestionIds?: string[];
  // What each turn's question was asked as (code, a design, a spoken question), so that the report
  // opened again styles it as the session did.
  questionCategories?: QuestionCategory[];
}

export interface HistoryEntry {
  role: 'assistant' | 'user';
  content: string;
}

export const SKIPPED_ANSWER = '(skipped)';

// The verdict a turn carries: the design's, else the code's.
export function turnVerdict(turn: PracticeTurn | undefined): PracticeVerdict | undefined {
  return turn?.design?.verdict ?? turn?.coding?.verdict;
}
