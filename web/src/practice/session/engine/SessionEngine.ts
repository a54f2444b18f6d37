// A running practice interview, without its screen: the interviewer asks one question per turn
// and it is read aloud; the user answers in the question's workbench (a draft per question, code
// and designs checked on request); at the planned number of questions (or earlier, on request or
// when a round's time is up) the whole interview is graded, saved and kept as a conversation.
// One request at a time: a new question, check or assessment aborts the one before, and what an
// aborted request returns is dropped. The screen reads the state and calls the actions.
import { userFacingMessage } from '../../../ai';
import { abortError, isAbortError } from '../../../bridge';
import { askedCategories } from '../../results/reportStyle';
import { SKIPPED_ANSWER, turnVerdict, type HistoryEntry, type InterviewAssessment, type PracticeDraft, type PracticeTurn } from '../../results/types';
import { speakableChunksOf } from '../../speech/chunking';
import { createSpeechFeed } from '../../speech/speechFeed';
import { getEffectiveQuestionCount, questionKind, type InterviewTemplate } from '../../templates/templates';
import { codingTurn, designTurn } from '../benchAnswers';
import { newPracticeSessionId } from '../persist';
import {
  ASSESSMENT_FAILED,
  CODE_GRADE_FAILED,
  DESIGN_GRADE_FAILED,
  EMPTY_QUESTION,
  INTERVIEWER_SILENT,
  INTERVIEWER_SLOW,
  QUESTION_FAILED,
  SESSION_TIMERS,
  advance,
  withTurn,
} from '../sessionLogic';
import { pageTimers, programServices, type BenchSubmission, type SessionServices, type SessionSpeech, type SessionTimers } from './services';
import { initialState, type SessionState } from './state';

export interface SessionCompletion {
  assessment: InterviewAssessment | null;
  turns: PracticeTurn[];
  resultId?: string;
  timedOut: boolean;
}

// What the page that holds the session is told; the latest are used.
export interface SessionCallbacks {
  onExit: () => void;
  onCompleted?: (completion: SessionCompletion) => void;
}

export interface SessionOptions {
  template: InterviewTemplate;
  // The end of a timed round, on the timers' clock.
  deadlineAt?: number;
  speech: SessionSpeech;
  callbacks: SessionCallbacks;
  services?: SessionServices;
  timers?: SessionTimers;
}

export const SAVED_AFTER_MS = 800;
const CLOCK_MS = 1000;

export class SessionEngine {
  readonly template: InterviewTemplate;
  readonly planned: number;
  readonly deadlineAt: number | undefined;
  private readonly speech: SessionSpeech;
  private readonly services: SessionServices;
  private readonly timers: SessionTimers;
  private callbacks: SessionCallbacks;
  private readonly sessionId = newPracticeSessionId();
  private state: SessionState;
  private readonly listeners = new Set<() => void>();

  // What the running flow reads between awaits.
  private history: HistoryEntry[] = [];
  private readonly drafts = new Map<number, PracticeDraft>();
  private request: AbortController | null = null;
  private alive = false;
  private timedOutOnce = false;
  private savedTimer: unknown = null;
  private firstLoad: unknown = null;
  private clock: unknown = null;
  private deadlineCheck = false;

  constructor(options: SessionOptions) {
    this.template = options.template;
    this.planned = getEffectiveQuestionCount(options.template);
    this.deadlineAt = options.deadlineAt;
    this.speech = options.speech;
    this.services = options.services ?? programServices;
    this.timers = options.timers ?? pageTimers;
    this.callbacks = options.callbacks;
    this.state = initialState(options.template.voice, this.timers.now());
  }

  getState = (): SessionState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  setCallbacks(callbacks: SessionCallbacks): void {
    this.callbacks = callbacks;
  }

  // The session opens: the first question loads, and a timed round's clock runs.
  start(): void {
    this.alive = true;
    this.firstLoad = this.timers.set(() => void this.loadQuestion(0), 0);
    if (this.deadlineAt !== undefined) {
      this.tick();
      this.checkDeadlineSoon();
    }
  }

  // The session closes: whatever runs is given up and speech stops.
  dispose(): void {
    this.timers.clear(this.firstLoad);
    this.timers.clear(this.clock);
    this.alive = false;
    this.request?.abort();
    this.speech.cancel();
    if (this.savedTimer !== null) this.timers.clear(this.savedTimer);
  }

  // --- Navigation and answers ---

  next(): void {
    const s = this.state;
    if (s.phase !== 'awaiting-answer') return;
    if (s.reviewing !== null) {
      const target = s.reviewing + 1;
      this.set({ reviewing: target >= s.current ? null : target });
      return;
    }
    const step = advance(s.turns, this.history, s.current, s.question, this.newestDraft());
    this.history = step.history;
    this.drafts.delete(s.current);
    this.set({ turns: step.turns });
    this.goOn(step.turns);
  }

  // Reopens an answered question, or (the newest's own number) goes back to it.
  review(index: number): void {
    if (this.state.phase !== 'awaiting-answer') return;
    this.set({ reviewing: index >= this.state.current ? null : index });
  }

  // A workbench's draft of question `index`. The newest question's is kept as its draft; editing
  // an answered spoken question replaces its stored answer; code and designs answered stay as
  // they were.
  draft(index: number, draft: PracticeDraft | null): void {
    const text = draft?.answer ?? '';
    const s = this.state;
    if (index !== s.current) {
      if (questionKind(this.template, index) !== 'spoken') return;
      this.set({ turns: s.turns.map((t, i) => (i === index ? { ...t, answer: text.trim() || SKIPPED_ANSWER } : t)) });
    } else {
      if (draft && text.trim()) this.drafts.set(index, draft);
      else this.drafts.delete(index);
      this.set({ drafts: Object.fromEntries(this.drafts) });
    }
    if (this.savedTimer !== null) this.timers.clear(this.savedTimer);
    this.savedTimer = null;
    if (!text.trim()) {
      this.set({ draftState: null });
      return;
    }
    this.set({ draftState: 'saving' });
    this.savedTimer = this.timers.set(() => {
      this.savedTimer = null;
      this.set({ draftState: 'saved' });
    }, SAVED_AFTER_MS);
  }

  // A check of the newest question's code or design: graded, written as its turn with the
  // verdict, and the session waits for "Next". A grade that fails leaves the answer to be
  // checked again.
  async check(index: number, submission: BenchSubmission): Promise<void> {
    if (this.state.phase !== 'awaiting-answer' || index !== this.state.current) return;
    const controller = this.claim();
    const question = this.state.question;
    const { roleLevel } = this.template;
    this.set({ error: null, phase: 'grading-code' });
    try {
      let turn: PracticeTurn;
      if (submission.kind === 'coding') {
        const { answer } = submission;
        const verdict = await this.services.gradeCode({ question, code: answer.code, language: answer.language, run: answer.run, roleLevel, signal: controller.signal });
        turn = codingTurn(question, answer, verdict);
      } else {
        const verdict = await this.services.gradeDesign({ question, submission: submission.drawing, roleLevel, signal: controller.signal });
        turn = designTurn(question, submission.drawing, verdict);
      }
      if (!this.alive || controller.signal.aborted) return;
      this.set({ turns: withTurn(this.state.turns, this.state.current, turn), phase: 'awaiting-answer' });
    } catch (reason) {
      if (!this.alive || controller.signal.aborted || isAbortError(reason)) return;
      console.warn('Grading the answer failed:', reason);
      this.set({ error: { message: submission.kind === 'coding' ? CODE_GRADE_FAILED : DESIGN_GRADE_FAILED, retry: null }, phase: 'awaiting-answer' });
    }
  }

  // "End & assess": the answer typed for the newest question counts (as it does when time runs
  // out); with nothing answered the session closes.
  endAndAssess(): void {
    const s = this.state;
    if (s.phase === 'assessing' || s.phase === 'done') return;
    let list = s.turns;
    const draft = this.newestDraft();
    if (draft && s.question && s.phase === 'awaiting-answer' && s.reviewing === null && !turnVerdict(list[s.current])) {
      list = this.commitNewest({ ...draft, question: s.question });
    }
    if (list.length === 0) {
      this.request?.abort();
      this.speech.cancel();
      this.callbacks.onExit();
      return;
    }
    void this.assess(list);
  }

  retry(): void {
    if (this.state.error?.retry === 'assess') void this.assess(this.state.turns);
    else if (this.state.error?.retry === 'load') void this.loadQuestion(this.state.current);
  }

  deleteResult(): void {
    if (this.state.resultId) this.services.deleteResult(this.state.resultId);
    this.callbacks.onExit();
  }

  // --- The interviewer's voice ---

  replay(): void {
    const s = this.state;
    const text = s.reviewing === null ? s.question : (s.turns[s.reviewing]?.question ?? '');
    if (!text || s.muted) return;
    this.speech.speak(speakableChunksOf(text), s.voice);
  }

  toggleMute(): void {
    const muted = !this.state.muted;
    this.set({ muted });
    if (muted) {
      this.speech.cancel();
      this.speech.clearWords();
    }
  }

  chooseVoice(voice: string): void {
    this.set({ voice });
    this.services.storeVoice(this.template.id, voice);
  }

  // --- Requests ---

  private async loadQuestion(answered: number): Promise<void> {
    const controller = this.claim();
    this.speech.cancel();
    this.speech.clearWords();
    this.set({ question: '', error: null, reviewing: null, current: answered, phase: 'loading-question' });
    let first = false;
    let slow = false;
    // Both wait for the first piece only: a question that streams slowly is still an answer.
    const slowTimer = this.timers.set(() => {
      slow = true;
      controller.abort();
    }, SESSION_TIMERS.slowFirstPieceMs);
    const watchdog = this.timers.set(() => {
      if (this.alive && this.request === controller && this.state.phase === 'loading-question') {
        controller.abort();
        this.set({ error: { message: INTERVIEWER_SILENT, retry: 'load' }, phase: 'error' });
      }
    }, SESSION_TIMERS.silenceWatchdogMs);
    const stopTimers = () => {
      this.timers.clear(slowTimer);
      this.timers.clear(watchdog);
    };
    const feed = this.state.muted ? null : createSpeechFeed();
    if (feed) this.speech.speak(feed, this.state.voice);
    let full = '';
    try {
      for await (const piece of this.services.streamQuestion({ template: this.template, history: this.history, answeredCount: answered, signal: controller.signal })) {
        if (controller.signal.aborted) break;
        if (!first) {
          first = true;
          stopTimers();
        }
        full = piece.full;
        feed?.push(piece.delta);
        this.set({ question: full });
      }
      stopTimers();
      if (controller.signal.aborted) throw abortError();
      feed?.finish();
      const text = full.trim();
      if (!text) {
        this.set({ error: { message: EMPTY_QUESTION, retry: 'load' }, phase: 'error' });
        return;
      }
      this.history = [...this.history, { role: 'assistant', content: text }];
      this.set({ question: text, phase: 'awaiting-answer' });
    } catch (reason) {
      stopTimers();
      feed?.finish({ flush: false });
      if (!this.alive || this.request !== controller) return;
      if (slow) {
        this.speech.cancel();
        this.set({ error: { message: INTERVIEWER_SLOW, retry: 'load' }, phase: 'error' });
        return;
      }
      if (controller.signal.aborted || isAbortError(reason)) return;
      this.speech.cancel();
      this.set({ error: { message: userFacingMessage(reason) || QUESTION_FAILED, retry: 'load' }, phase: 'error' });
    } finally {
      if (this.request === controller && this.state.phase !== 'loading-question') this.request = null;
    }
  }

  private async assess(list: PracticeTurn[], timedOut = false): Promise<void> {
    const controller = this.claim();
    this.speech.cancel();
    this.set({ error: null, phase: 'assessing' });
    const { template } = this;
    try {
      const assessment = await this.services.assess({ template, turns: list, signal: controller.signal });
      if (!this.alive || controller.signal.aborted) return;
      let resultId: string | undefined;
      try {
        resultId = this.services.saveResult({
          templateId: template.id,
          templateTitle: template.title,
          assessment,
          turns: list,
          bankQuestionIds: template.bankQuestionIds,
          questionCategories: askedCategories(template, list),
        }).id;
      } catch (reason) {
        console.warn('Saving the practice result failed:', reason);
      }
      void this.services
        .persist({ template, turns: list, assessment, conversationId: this.sessionId })
        .catch((reason: unknown) => console.warn('Saving the practice conversation failed:', reason));
      this.set({ assessment, resultId, phase: 'done' });
      this.callbacks.onCompleted?.({ assessment, turns: list, resultId, timedOut });
    } catch (reason) {
      if (!this.alive || controller.signal.aborted || isAbortError(reason)) return;
      this.set({ error: { message: userFacingMessage(reason) || ASSESSMENT_FAILED, retry: 'assess' }, phase: 'error' });
    }
  }

  // The previous request is given up; the new one is the session's.
  private claim(): AbortController {
    this.request?.abort();
    const controller = new AbortController();
    this.request = controller;
    return controller;
  }

  private goOn(list: PracticeTurn[]): void {
    if (list.length >= this.planned) void this.assess(list);
    else void this.loadQuestion(list.length);
  }

  // The draft of the newest question, when it has one.
  private newestDraft(): PracticeDraft | null {
    const draft = this.drafts.get(this.state.current);
    return draft && draft.answer.trim() ? { ...draft, answer: draft.answer.trim() } : null;
  }

  // The newest question's turn written, and its answer added to the conversation.
  private commitNewest(turn: PracticeTurn): PracticeTurn[] {
    const { current } = this.state;
    const list = withTurn(this.state.turns, current, turn);
    this.history = [...this.history, { role: 'user', content: turn.answer }];
    this.drafts.delete(current);
    this.set({ turns: list });
    return list;
  }

  // --- The time box of a loop round ---

  private tick(): void {
    this.clock = this.timers.set(() => {
      this.set({ now: this.timers.now() });
      this.tick();
    }, CLOCK_MS);
  }

  // Looked at after every change, once the change is through.
  private checkDeadlineSoon(): void {
    if (this.deadlineAt === undefined || this.deadlineCheck) return;
    this.deadlineCheck = true;
    queueMicrotask(() => {
      this.deadlineCheck = false;
      this.timeUp();
    });
  }

  // The time is up (once, and not while assessing or done): speech stops; the newest question's
  // draft counts; with nothing answered the round closes as timed out, else it is assessed.
  private timeUp(): void {
    const s = this.state;
    if (!this.alive || this.deadlineAt === undefined || this.timedOutOnce || s.now < this.deadlineAt) return;
    if (s.phase === 'assessing' || s.phase === 'done') return;
    this.timedOutOnce = true;
    this.speech.cancel();
    let list = s.turns;
    const draft = this.newestDraft();
    if (draft && s.question && !turnVerdict(list[s.current])) list = this.commitNewest({ ...draft, question: s.question });
    if (list.length === 0) {
      this.request?.abort();
      this.callbacks.onCompleted?.({ assessment: null, turns: [], timedOut: true });
      this.callbacks.onExit();
      return;
    }
    void this.assess(list, true);
  }

  private set(patch: Partial<SessionState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
    this.checkDeadlineSoon();
  }
}
