// What a running session shows, as the engine keeps it, and what the screen reads from it: the
// question on screen (the newest, or an answered one under review), the answer its workbench
// starts from, and whether the question numbers may be used.
import type { InterviewAssessment, PracticeDraft, PracticeTurn } from '../../results/types';
import { questionKind, type InterviewKind, type InterviewTemplate } from '../../templates/templates';
import { SKIPPED_ANSWER } from '../../results/types';

export type SessionPhase = 'loading-question' | 'awaiting-answer' | 'grading-code' | 'assessing' | 'done' | 'error';

export interface SessionError {
  message: string;
  // What Retry does again, if anything.
  retry: 'load' | 'assess' | null;
}

export interface SessionState {
  phase: SessionPhase;
  // The newest question's text, growing while it streams.
  question: string;
  turns: PracticeTurn[];
  // The newest question asked (the number of questions answered when it was asked).
  current: number;
  // An answered question reopened, or null for the newest.
  reviewing: number | null;
  error: SessionError | null;
  voice: string;
  muted: boolean;
  draftState: 'saving' | 'saved' | null;
  // The drafts kept per question, as a workbench starts from them.
  drafts: Readonly<Record<number, PracticeDraft>>;
  assessment: InterviewAssessment | null;
  resultId: string | undefined;
  // The clock of a timed round, read once a second.
  now: number;
}

export function initialState(voice: string, now: number): SessionState {
  return {
    phase: 'loading-question',
    question: '',
    turns: [],
    current: 0,
    reviewing: null,
    error: null,
    voice,
    muted: false,
    draftState: null,
    drafts: {},
    assessment: null,
    resultId: undefined,
    now,
  };
}

export interface SessionView {
  shownIndex: number;
  shownTurn: PracticeTurn | undefined;
  shownQuestion: string;
  kind: InterviewKind;
  // Where the workbench starts: the turn under review, or the newest question's draft (else its
  // checked turn).
  initial: PracticeDraft | null;
  // The question numbers, Prev and Next may be used.
  canNavigate: boolean;
  // The numbers shown: every question asked, the newest once it has come.
  numbers: number[];
  // The workbench is shown (a question is on screen and nothing is being assessed).
  showBench: boolean;
  // No answer can be checked or changed.
  benchDisabled: boolean;
}

const asDraft = (t: PracticeTurn): PracticeDraft => ({ ...t, answer: t.answer === SKIPPED_ANSWER ? '' : t.answer });

export function sessionView(state: SessionState, template: InterviewTemplate): SessionView {
  const { phase, reviewing, current, turns, question } = state;
  const shownIndex = reviewing ?? current;
  const shownTurn = turns[shownIndex];
  const shownQuestion = reviewing !== null && shownTurn ? shownTurn.question : question;
  const kind = questionKind(template, shownIndex);
  const fromTurn = shownTurn ? asDraft(shownTurn) : null;
  return {
    shownIndex,
    shownTurn,
    shownQuestion,
    kind,
    initial: reviewing !== null ? fromTurn : (state.drafts[current] ?? fromTurn),
    canNavigate: phase === 'awaiting-answer',
    numbers: Array.from({ length: current + (phase === 'loading-question' ? 0 : 1) }, (_, i) => i),
    showBench: (phase !== 'loading-question' || question !== '') && phase !== 'assessing' && shownQuestion !== '',
    benchDisabled: (phase !== 'awaiting-answer' && phase !== 'grading-code') || (reviewing !== null && kind !== 'spoken'),
  };
}
