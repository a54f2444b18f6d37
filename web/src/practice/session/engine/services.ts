// What a session reaches outside itself: the interviewer and the graders (model calls), the saved
// results and the conversation history, the template store, and the clock. The program's own are
// the defaults; tests hand in theirs.
import type { CodingAnswer } from '../../workbench/answer';
import type { DesignSubmission as DrawnDesign } from '../../design/designAnswer';
import { evaluateDesignSubmission, type DesignGradingRequest } from '../../design/grading';
import type { DesignVerdict } from '../../design/verdict';
import { deleteInterviewResult, saveInterviewResult, type SaveResultInput } from '../../results/results';
import type { HistoryEntry, InterviewAssessment, PracticeTurn } from '../../results/types';
import { setInterviewTemplateVoice } from '../../templates/templateStore';
import type { InterviewTemplate } from '../../templates/templates';
import { evaluateCodingSubmission, type CodingSubmissionRequest, type CodingVerdict } from '../../workbench/grading';
import { generateAssessment } from '../assessment';
import { persistPracticeSession } from '../persist';
import { streamNextQuestion } from '../questionTurn';

export interface SessionServices {
  streamQuestion(request: { template: InterviewTemplate; history: readonly HistoryEntry[]; answeredCount: number; signal: AbortSignal }): AsyncIterable<{
    delta: string;
    full: string;
  }>;
  assess(request: { template: InterviewTemplate; turns: readonly PracticeTurn[]; signal: AbortSignal }): Promise<InterviewAssessment>;
  gradeCode(request: CodingSubmissionRequest): Promise<CodingVerdict>;
  gradeDesign(request: DesignGradingRequest): Promise<DesignVerdict>;
  saveResult(record: SaveResultInput): { id: string };
  deleteResult(id: string): void;
  persist(request: { template: InterviewTemplate; turns: PracticeTurn[]; assessment: InterviewAssessment; conversationId: string }): Promise<unknown>;
  storeVoice(templateId: string, voice: string): void;
}

export const programServices: SessionServices = {
  streamQuestion: (request) => streamNextQuestion(request),
  assess: (request) => generateAssessment(request),
  gradeCode: (request) => evaluateCodingSubmission(request),
  gradeDesign: (request) => evaluateDesignSubmission(request),
  saveResult: (record) => saveInterviewResult(record),
  deleteResult: (id) => deleteInterviewResult(id),
  persist: (request) => persistPracticeSession(request),
  storeVoice: (templateId, voice) => setInterviewTemplateVoice(templateId, voice),
};

// The timers and the clock of a session; tests move their own.
export interface SessionTimers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
  now(): number;
}

export const pageTimers: SessionTimers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  now: () => Date.now(),
};

// How the session's question is read aloud: by the window's one player, with the word being
// spoken followed on screen.
export interface SessionSpeech {
  speak(chunks: Iterable<string> | AsyncIterable<string>, voice: string): void;
  cancel(): void;
  // The marked word goes (speech stopped, or the text is another one).
  clearWords(): void;
}

// What a workbench hands the session to check: code with its last run, or a drawing.
export type BenchSubmission = { kind: 'coding'; answer: CodingAnswer } | { kind: 'design'; drawing: DrawnDesign };
