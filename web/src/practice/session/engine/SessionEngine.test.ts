// @vitest-environment node
// The session engine over stand-in services, speech and a clock the test moves: questions asked
// and answered, what goes wrong while a question loads, checks of code and designs, reviewing,
// drafts, the end of an interview (asked for, planned, or a round's time up), and the voice.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ManualTimers } from '../../../copilot/testing/manualTimers';
import type { InterviewAssessment, PracticeDraft } from '../../results/types';
import { normalizeTemplate, type InterviewTemplate } from '../../templates/templates';
import type { CodingVerdict } from '../../workbench/grading';
import { CODE_GRADE_FAILED, DESIGN_GRADE_FAILED, EMPTY_QUESTION, INTERVIEWER_SILENT, INTERVIEWER_SLOW, QUESTION_FAILED, SESSION_TIMERS } from '../sessionLogic';
import { SAVED_AFTER_MS, SessionEngine, type SessionCompletion } from './SessionEngine';
import type { BenchSubmission, SessionServices } from './services';
import { sessionView } from './state';

const settle = () => new Promise((r) => setTimeout(r, 0));

// A question stream the test feeds; `ignoresAbort` keeps it hanging after an abort.
class Stream implements AsyncIterable<{ delta: string; full: string }> {
  private pieces: string[] = [];
  private full = '';
  private ended = false;
  private error: unknown = null;
  private wake: (() => void) | null = null;
  constructor(
    readonly request: { answeredCount: number; history: readonly { role: string; content: string }[]; signal: AbortSignal },
    ignoresAbort: boolean,
  ) {
    if (!ignoresAbort) request.signal.addEventListener('abort', () => this.fail(new DOMException('aborted', 'AbortError')));
  }
  push(text: string) {
    this.pieces.push(text);
    this.poke();
  }
  end() {
    this.ended = true;
    this.poke();
  }
  fail(error: unknown) {
    this.error = error;
    this.poke();
  }
  private poke() {
    this.wake?.();
    this.wake = null;
  }
  async *[Symbol.asyncIterator]() {
    for (;;) {
      if (this.error) throw this.error;
      const next = this.pieces.shift();
      if (next !== undefined) {
        this.full += next;
        yield { delta: next, full: this.full };
        continue;
      }
      if (this.ended) return;
      await new Promise<void>((r) => (this.wake = r));
    }
  }
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const ASSESSMENT: InterviewAssessment = {
  overallScore: 4,
  overallSummary: 'Good.',
  strengths: [],
  improvements: [],
  recommendations: [],
  questions: [],
};

const VERDICT: CodingVerdict = { passed: true, score: 4, feedback: 'Fine.', strengths: [], improvements: [], hints: [], modelAnswer: '' };

interface Setup {
  template?: InterviewTemplate;
  deadlineIn?: number;
  ignoresAbort?: boolean;
}

function setup({ template = normalizeTemplate({ id: 't1', title: 'Screen', customQuestions: ['Q one?', 'Q two?'] }), deadlineIn, ignoresAbort = false }: Setup = {}) {
  const timers = new ManualTimers();
  const streams: Stream[] = [];
  const assessments: Array<{ turns: unknown; done: ReturnType<typeof deferred<InterviewAssessment>> }> = [];
  const grades: Array<{ kind: string; request: Record<string, unknown>; done: ReturnType<typeof deferred<never>> }> = [];
  const saved: unknown[] = [];
  const persisted: Array<{ conversationId: string }> = [];
  const voices: string[] = [];
  const deleted: string[] = [];
  const spoken: Array<{ voice: string; feed: boolean }> = [];
  const speech = { cancels: 0, clears: 0 };
  const completions: SessionCompletion[] = [];
  const exits: number[] = [];
  const services: SessionServices = {
    streamQuestion: (request) => {
      const stream = new Stream(request, ignoresAbort);
      streams.push(stream);
      return stream;
    },
    assess: ({ turns }) => {
      const done = deferred<InterviewAssessment>();
      assessments.push({ turns, done });
      return done.promise;
    },
    gradeCode: (request) => {
      const done = deferred<never>();
      grades.push({ kind: 'coding', request: request as unknown as Record<string, unknown>, done });
      return done.promise;
    },
    gradeDesign: (request) => {
      const done = deferred<never>();
      grades.push({ kind: 'design', request: request as unknown as Record<string, unknown>, done });
      return done.promise;
    },
    saveResult: (record) => {
      saved.push(record);
      return { id: 'result-1' };
    },
    deleteResult: (id) => deleted.push(id),
    persist: async (request) => {
      persisted.push(request);
    },
    storeVoice: (_id, voice) => voices.push(voice),
  };
  const session = new SessionEngine({
    template,
    deadlineAt: deadlineIn === undefined ? undefined : deadlineIn,
    services,
    timers,
    callbacks: { onExit: () => exits.push(1), onCompleted: (c) => completions.push(c) },
    speech: {
      speak: (chunks, voice) => spoken.push({ voice, feed: !Array.isArray(chunks) }),
      cancel: () => (speech.cancels += 1),
      clearWords: () => (speech.clears += 1),
    },
  });
  const state = () => session.getState();
  // The newest question streams in whole.
  const ask = async (text: string) => {
    await settle();
    const stream = streams.at(-1)!;
    stream.push(text);
    stream.end();
    await settle();
  };
  const grade = (i: number, value: unknown) => (grades[i]!.done.resolve as (v: unknown) => void)(value);
  return { session, timers, streams, assessments, grades, grade, saved, persisted, voices, deleted, spoken, speech, completions, exits, state, ask, template };
}

const typed = (answer: string): PracticeDraft => ({ answer });
const code: BenchSubmission = { kind: 'coding', answer: { language: 'sql', code: 'SELECT 1;', run: null } };
const drawing: BenchSubmission = {
  kind: 'design',
  drawing: { imageBase64: 'AAA=', elementSummary: 'Components:\n- API', notesAndComments: '', sceneJson: '{"elements":[]}' },
};

afterEach(() => vi.restoreAllMocks());

describe('asking and answering', () => {
  it('loads the first question once opened, reads it aloud as it streams, and goes on at "Next" until the planned count is assessed', async () => {
    const t = setup();
    t.session.start();
    expect(t.streams).toHaveLength(0);
    t.timers.advance(0);
    expect(t.state().phase).toBe('loading-question');
    expect(t.spoken).toEqual([{ voice: 'nova', feed: true }]);
    await settle();
    t.streams[0]!.push('Q one');
    await settle();
    expect(t.state()).toMatchObject({ question: 'Q one', phase: 'loading-question' });
    t.streams[0]!.push('?  ');
    t.streams[0]!.end();
    await settle();
    expect(t.state()).toMatchObject({ question: 'Q one?', phase: 'awaiting-answer', current: 0 });

    t.session.draft(0, typed('  My answer.  '));
    t.session.next();
    expect(t.state().turns).toEqual([{ question: 'Q one?', answer: 'My answer.' }]);
    expect(t.streams[1]!.request.answeredCount).toBe(1);
    expect(t.streams[1]!.request.history).toEqual([
      { role: 'assistant', content: 'Q one?' },
      { role: 'user', content: 'My answer.' },
    ]);
    await t.ask('Q two?');
    // Nothing drafted: the question is skipped.
    t.session.next();
    expect(t.state()).toMatchObject({ phase: 'assessing' });
    expect(t.assessments[0]!.turns).toEqual([
      { question: 'Q one?', answer: 'My answer.' },
      { question: 'Q two?', answer: '(skipped)' },
    ]);
    t.assessments[0]!.done.resolve(ASSESSMENT);
    await settle();
    expect(t.state()).toMatchObject({ phase: 'done', assessment: ASSESSMENT, resultId: 'result-1' });
    expect(t.saved).toEqual([expect.objectContaining({ templateId: 't1', templateTitle: 'Screen', questionCategories: ['behavioral', 'behavioral'] })]);
    expect(t.persisted[0]!.conversationId).toMatch(/^interview-[0-9a-z]+-[0-9a-z]{5}$/);
    expect(t.completions).toEqual([{ assessment: ASSESSMENT, turns: t.assessments[0]!.turns, resultId: 'result-1', timedOut: false }]);
  });

  it.each([
    ['a first piece that never comes', false, SESSION_TIMERS.slowFirstPieceMs, INTERVIEWER_SLOW],
    ['a stream that hangs even when given up', true, SESSION_TIMERS.silenceWatchdogMs, INTERVIEWER_SILENT],
  ])('%s is reported, and Retry asks again', async (_what, ignoresAbort, ms, message) => {
    const t = setup({ ignoresAbort });
    t.session.start();
    t.timers.advance(0);
    await settle();
    t.timers.advance(ms - 1);
    await settle();
    expect(t.state().phase).toBe('loading-question');
    t.timers.advance(1);
    await settle();
    expect(t.state()).toMatchObject({ phase: 'error', error: { message, retry: 'load' } });
    t.session.retry();
    expect(t.streams).toHaveLength(2);
    await t.ask('Q one?');
    expect(t.state()).toMatchObject({ phase: 'awaiting-answer', error: null, question: 'Q one?' });
  });

  it.each([
    ['an empty question', (s: Stream) => (s.push('  '), s.end()), EMPTY_QUESTION],
    ['a failure with a reason', (s: Stream) => s.fail(new Error('The service is down.')), 'The service is down.'],
    ['a failure without one', (s: Stream) => s.fail(new Error('')), QUESTION_FAILED],
  ])('%s is shown', async (_what, act, message) => {
    const t = setup();
    t.session.start();
    t.timers.advance(0);
    await settle();
    act(t.streams[0]!);
    await settle();
    expect(t.state()).toMatchObject({ phase: 'error', error: { message, retry: 'load' } });
  });

  it('a closed session drops what its requests bring back', async () => {
    const t = setup();
    t.session.start();
    t.timers.advance(0);
    await settle();
    t.session.dispose();
    t.streams[0]!.push('Q one?');
    await settle();
    expect(t.state()).toMatchObject({ phase: 'loading-question', question: '' });
    expect(t.speech.cancels).toBeGreaterThan(0);
  });
});

describe('checks of code and designs', () => {
  async function onFirst(template: InterviewTemplate) {
    const t = setup({ template });
    t.session.start();
    t.timers.advance(0);
    await t.ask('Write a query.');
    return t;
  }
  const coding = normalizeTemplate({ id: 'c', title: 'SQL', roleLevel: 'Analyst', answerMode: 'coding', customQuestions: ['Write a query.', 'Another.'] });

  it('a graded answer becomes the question’s turn and goes on at "Next" as it is', async () => {
    const t = await onFirst(coding);
    void t.session.check(0, code);
    expect(t.state().phase).toBe('grading-code');
    expect(t.grades[0]!.request).toMatchObject({ question: 'Write a query.', code: 'SELECT 1;', language: 'sql', run: null, roleLevel: 'Analyst' });
    t.grade(0, VERDICT);
    await settle();
    expect(t.state().phase).toBe('awaiting-answer');
    expect(t.state().turns[0]!.coding?.verdict).toEqual(VERDICT);
    // A draft made afterwards does not replace the graded answer.
    t.session.draft(0, typed('something else'));
    t.session.next();
    expect(t.state().turns).toHaveLength(1);
    expect(t.state().turns[0]!.coding?.verdict).toEqual(VERDICT);
    expect(t.streams[1]!.request.history.at(-1)).toEqual({ role: 'user', content: t.state().turns[0]!.answer });
  });

  it.each([
    [code, CODE_GRADE_FAILED],
    [drawing, DESIGN_GRADE_FAILED],
  ])('a grade that fails says so and leaves the answer to be checked again (%#)', async (submission, message) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const t = await onFirst(coding);
    void t.session.check(0, submission);
    t.grades[0]!.done.reject(new Error('offline'));
    await settle();
    expect(t.state()).toMatchObject({ phase: 'awaiting-answer', error: { message, retry: null }, turns: [] });
  });

  it('only the newest question, waiting for its answer, is checked', async () => {
    const t = await onFirst(coding);
    t.session.next();
    void t.session.check(0, code);
    expect(t.grades).toHaveLength(0);
    await t.ask('Another.');
    void t.session.check(0, code);
    expect(t.grades).toHaveLength(0);
    void t.session.check(1, drawing);
    expect(t.grades.map((g) => g.kind)).toEqual(['design']);
  });
});

describe('reviewing and drafts', () => {
  const mixed = normalizeTemplate({
    id: 'm',
    title: 'Mixed',
    customQuestions: ['Tell me about you.', 'Design a cache.', 'Why us?'],
    customQuestionCategories: ['behavioral', 'system_design', 'behavioral'],
  });

  async function answeredTwo() {
    const t = setup({ template: mixed });
    t.session.start();
    t.timers.advance(0);
    await t.ask('Tell me about you.');
    t.session.draft(0, typed('I build things.'));
    t.session.next();
    await t.ask('Design a cache.');
    t.session.draft(1, { answer: 'Components: cache', design: { elementSummary: 'cache', sceneJson: '{}', hasImage: false, imageBase64: null } });
    t.session.next();
    await t.ask('Why us?');
    return t;
  }

  it('an answered question reopens; a spoken answer edited there is kept, a design is not; "Next" steps forward', async () => {
    const t = await answeredTwo();
    t.session.review(0);
    expect(sessionView(t.state(), mixed)).toMatchObject({ shownIndex: 0, shownQuestion: 'Tell me about you.', initial: { answer: 'I build things.' } });
    t.session.draft(0, typed('I build teams.'));
    expect(t.state().turns[0]!.answer).toBe('I build teams.');
    t.session.draft(0, typed('   '));
    expect(t.state().turns[0]!.answer).toBe('(skipped)');
    t.session.next();
    expect(t.state().reviewing).toBe(1);
    expect(sessionView(t.state(), mixed)).toMatchObject({ kind: 'system_design', benchDisabled: true });
    t.session.draft(1, typed('changed'));
    expect(t.state().turns[1]!.answer).toBe('Components: cache');
    t.session.next();
    expect(t.state().reviewing).toBeNull();
    t.session.review(0);
    t.session.review(2);
    expect(t.state().reviewing).toBeNull();
  });

  it('a draft that a question’s workbench reports after the session moved on stays with that question', async () => {
    const t = setup({ template: mixed });
    t.session.start();
    t.timers.advance(0);
    await t.ask('Tell me about you.');
    t.session.next();
    // The first question's workbench goes away and hands in what it still held.
    t.session.draft(0, { answer: 'late', design: { elementSummary: 'x', sceneJson: '{"late":1}', hasImage: false, imageBase64: null } });
    await t.ask('Design a cache.');
    expect(sessionView(t.state(), mixed).initial).toBeNull();
    expect(t.state().drafts).toEqual({});
  });

  it('says "Saving…" while a draft changes and "Saved" once it rests; an empty one says nothing', async () => {
    const t = await answeredTwo();
    t.session.draft(2, typed('Because.'));
    expect(t.state().draftState).toBe('saving');
    t.timers.advance(SAVED_AFTER_MS - 1);
    t.session.draft(2, typed('Because you ship.'));
    t.timers.advance(SAVED_AFTER_MS - 1);
    expect(t.state().draftState).toBe('saving');
    t.timers.advance(1);
    expect(t.state().draftState).toBe('saved');
    expect(t.state().drafts[2]).toEqual(typed('Because you ship.'));
    t.session.draft(2, null);
    expect(t.state()).toMatchObject({ draftState: null, drafts: {} });
  });
});

describe('the end of an interview', () => {
  it('"End & assess" with nothing answered closes; otherwise the typed answer counts', async () => {
    const t = setup();
    t.session.start();
    t.timers.advance(0);
    await t.ask('Q one?');
    t.session.endAndAssess();
    expect(t.exits).toHaveLength(1);
    expect(t.assessments).toHaveLength(0);

    const u = setup();
    u.session.start();
    u.timers.advance(0);
    await u.ask('Q one?');
    u.session.draft(0, typed('Typed.'));
    u.session.endAndAssess();
    expect(u.assessments[0]!.turns).toEqual([{ question: 'Q one?', answer: 'Typed.' }]);
  });

  it('an assessment that fails can be retried with the same turns', async () => {
    const t = setup();
    t.session.start();
    t.timers.advance(0);
    await t.ask('Q one?');
    t.session.draft(0, typed('A.'));
    t.session.endAndAssess();
    t.assessments[0]!.done.reject(new Error(''));
    await settle();
    expect(t.state()).toMatchObject({ phase: 'error', error: { message: 'Failed to generate assessment.', retry: 'assess' } });
    t.session.retry();
    expect(t.assessments[1]!.turns).toEqual(t.assessments[0]!.turns);
  });

  it('a round whose time runs out before any answer closes as timed out, once', async () => {
    const t = setup({ deadlineIn: 2500 });
    t.session.start();
    t.timers.advance(0);
    await t.ask('Q one?');
    t.timers.advance(2000);
    await settle();
    expect(t.state().now).toBe(2000);
    expect(t.exits).toHaveLength(0);
    t.timers.advance(1000);
    await settle();
    expect(t.completions).toEqual([{ assessment: null, turns: [], timedOut: true }]);
    expect(t.exits).toHaveLength(1);
    t.timers.advance(3000);
    await settle();
    expect(t.exits).toHaveLength(1);
  });

  it('a round whose time runs out assesses what was answered and the draft on screen, as timed out', async () => {
    const t = setup({ deadlineIn: 1000 });
    t.session.start();
    t.timers.advance(0);
    await t.ask('Q one?');
    t.session.draft(0, typed('Half an answer'));
    t.timers.advance(1000);
    await settle();
    expect(t.state().phase).toBe('assessing');
    expect(t.assessments[0]!.turns).toEqual([{ question: 'Q one?', answer: 'Half an answer' }]);
    t.assessments[0]!.done.resolve(ASSESSMENT);
    await settle();
    expect(t.completions).toEqual([expect.objectContaining({ timedOut: true, resultId: 'result-1' })]);
  });
});

describe('the interviewer’s voice', () => {
  it('is chosen for the session and stored on the template; muted, the questions are not read', async () => {
    const t = setup();
    t.session.chooseVoice('onyx');
    expect(t.voices).toEqual(['onyx']);
    t.session.start();
    t.timers.advance(0);
    await t.ask('Q one?');
    expect(t.spoken).toEqual([{ voice: 'onyx', feed: true }]);
    t.session.replay();
    expect(t.spoken.at(-1)).toEqual({ voice: 'onyx', feed: false });
    const cancels = t.speech.cancels;
    t.session.toggleMute();
    expect(t.speech.cancels).toBe(cancels + 1);
    t.session.replay();
    t.session.next();
    await t.ask('Q two?');
    expect(t.spoken).toHaveLength(2);
    expect(t.state().muted).toBe(true);
  });
});
