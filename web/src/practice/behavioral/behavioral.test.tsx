import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { TOAST_EVENT, type ToastRecord } from '../../ui';
import type { BehavioralGrade, BehavioralHints as HintsResult } from '../coaching/behavioral';
import type { AnswerInputProps } from '../recording/AnswerInput';
import { BehavioralHints } from './BehavioralHints';
import { BehavioralWorkbench, type BehavioralWorkbenchProps } from './BehavioralWorkbench';
import { getSpeechState, setSpeechEnvironment, speakSequence } from '../speech/player';
import { fakeSpeech, settle } from '../speech/testing/fakeSpeech';

interface Pending<T> {
  request: Record<string, unknown>;
  resolve: (value: T) => void;
  reject: (error: unknown) => void;
}

// The coaching calls answer when the test says; the answer box is a plain text area, with a
// button standing for the microphone.
const calls = vi.hoisted(() => ({ hints: [] as Pending<unknown>[], grades: [] as Pending<unknown>[] }));

vi.mock('../coaching/behavioral', () => ({
  generateBehavioralHints: (request: Record<string, unknown>) => new Promise((resolve, reject) => calls.hints.push({ request, resolve, reject })),
  evaluateBehavioralAnswer: (request: Record<string, unknown>) => new Promise((resolve, reject) => calls.grades.push({ request, resolve, reject })),
}));

vi.mock('../recording/AnswerInput', () => ({
  AnswerInput: function FakeAnswerInput({ initialText = '', onTextChange, onStartRecording, hideSubmitButton }: AnswerInputProps) {
    return (
      <div data-testid="answer-input" data-hide-submit={String(hideSubmitButton)}>
        <textarea aria-label="answer" defaultValue={initialText} onChange={(e) => onTextChange?.(e.target.value)} />
        <button type="button" onClick={onStartRecording}>
          record
        </button>
      </div>
    );
  },
}));

const hintCalls = calls.hints as Pending<HintsResult>[];
const gradeCalls = calls.grades as Pending<BehavioralGrade>[];
let toasts: ToastRecord[] = [];
const onToast = (e: Event) => toasts.push((e as CustomEvent<ToastRecord>).detail);

beforeEach(() => {
  calls.hints.length = 0;
  calls.grades.length = 0;
  toasts = [];
  window.addEventListener(TOAST_EVENT, onToast);
});
afterEach(() => {
  window.removeEventListener(TOAST_EVENT, onToast);
  setSpeechEnvironment(null);
});

const GRADE: BehavioralGrade = {
  score: 3,
  summary: 'Clear situation, vague result.',
  strengths: ['Owned the decision'],
  improvements: ['Quantify the result'],
  modelAnswer: '**Situation** We missed a launch.',
};

function setup(props: Partial<BehavioralWorkbenchProps> = {}) {
  const drafts: string[] = [];
  const base: BehavioralWorkbenchProps = {
    question: 'Tell me about a conflict.',
    roleLevel: 'Senior engineer',
    companyHint: 'Acme values ownership',
    onDraft: (t) => drafts.push(t),
    ...props,
  };
  const view = render(<BehavioralWorkbench {...base} />);
  return { drafts, rerender: (next: Partial<BehavioralWorkbenchProps>) => view.rerender(<BehavioralWorkbench {...base} {...next} />) };
}

// The window's player reads the question aloud (over stand-in media) until something stops it.
async function readQuestionAloud() {
  const fake = fakeSpeech();
  setSpeechEnvironment(fake.env);
  void speakSequence(['Tell me about a conflict.']).catch(() => {});
  await act(async () => {
    await settle();
    fake.requests[0]!.resolve();
    await settle(30);
  });
}

const answerBox = () => screen.getByLabelText('answer');
const checkButton = () => screen.getByTestId('behavioral-check');
const type = (text: string) => fireEvent.change(answerBox(), { target: { value: text } });

describe('BehavioralWorkbench', () => {
  test('the draft is reported as it changes, Check grades it, and the feedback tab shows the grade', async () => {
    const { drafts } = setup();
    expect(screen.getByTestId('answer-input')).toHaveAttribute('data-hide-submit', 'true');
    expect(screen.getByText('Behavioral')).toBeInTheDocument();
    expect(screen.getByText('Acme values ownership')).toBeInTheDocument();
    expect(checkButton()).toBeDisabled();
    expect(screen.queryByText('Draft saved in view')).toBeNull();

    type('We disagreed on the schema.');
    expect(drafts).toEqual(['We disagreed on the schema.']);
    expect(screen.getByText('Draft saved in view')).toBeInTheDocument();
    expect(checkButton()).toHaveTextContent('Check answer');

    fireEvent.click(checkButton());
    expect(checkButton()).toHaveTextContent('Checking…');
    expect(gradeCalls.map((c) => [c.request.question, c.request.answer, c.request.roleLevel])).toEqual([
      ['Tell me about a conflict.', 'We disagreed on the schema.', 'Senior engineer'],
    ]);
    await act(async () => gradeCalls[0]!.resolve(GRADE));
    expect(checkButton()).toHaveTextContent('Re-check');
    const feedback = screen.getByTestId('behavioral-feedback');
    expect(within(feedback).getByText('Solid · 3/5')).toBeInTheDocument();
    expect(within(feedback).getByText('Clear situation, vague result.')).toBeInTheDocument();
    expect(within(feedback).getByText('Strengths')).toBeInTheDocument();
    expect(within(feedback).getByText('Improve')).toBeInTheDocument();
    expect(within(feedback).getByText('Stronger version of your answer')).toBeInTheDocument();
  });

  test('the stronger version replaces the draft and says so', async () => {
    const { drafts } = setup();
    type('Short answer.');
    fireEvent.click(checkButton());
    await act(async () => gradeCalls[0]!.resolve(GRADE));
    fireEvent.click(screen.getByRole('button', { name: 'Load into my draft' }));
    expect(answerBox()).toHaveValue(GRADE.modelAnswer);
    expect(drafts.at(-1)).toBe(GRADE.modelAnswer);
    expect(toasts.map((t) => t.title)).toEqual(['Stronger version loaded into your draft; edit as you like']);
  });

  test.each([
    [5, 'Strong · 5/5'],
    [4, 'Strong · 4/5'],
    [2, 'Needs work · 2/5'],
  ])('a score of %d reads %s', async (score, badge) => {
    setup();
    type('An answer.');
    fireEvent.click(checkButton());
    await act(async () => gradeCalls[0]!.resolve({ ...GRADE, score }));
    expect(within(screen.getByTestId('behavioral-feedback')).getByText(badge)).toBeInTheDocument();
  });

  test('a grading failure toasts and keeps the draft', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    setup();
    type('Kept answer.');
    fireEvent.click(checkButton());
    await act(async () => gradeCalls[0]!.reject(new Error('offline')));
    expect(toasts.map((t) => [t.title, t.variant])).toEqual([['Couldn’t grade the answer', 'error']]);
    expect(answerBox()).toHaveValue('Kept answer.');
    expect(checkButton()).toHaveTextContent('Check answer');
    expect(screen.queryByTestId('behavioral-feedback')).toBeNull();
    errors.mockRestore();
  });

  test('recording stops the question’s speech; the speaking badge shows while it is read', async () => {
    setup();
    expect(screen.queryByText('Speaking')).toBeNull();
    await readQuestionAloud();
    expect(screen.getByText('Speaking')).toBeInTheDocument();
    act(() => fireEvent.click(screen.getByRole('button', { name: 'record' })));
    expect(getSpeechState().speaking).toBe(false);
    expect(screen.queryByText('Speaking')).toBeNull();
  });

  test('a new question starts from its initial text without the grade', async () => {
    const { rerender } = setup({ initialText: 'First draft' });
    expect(answerBox()).toHaveValue('First draft');
    fireEvent.click(checkButton());
    await act(async () => gradeCalls[0]!.resolve(GRADE));
    rerender({ question: 'Tell me about a failure.', initialText: 'Second draft' });
    expect(answerBox()).toHaveValue('Second draft');
    expect(screen.queryByRole('tab', { name: 'Feedback' })).toBeNull();
    expect(checkButton()).toHaveTextContent('Check answer');
  });
});

describe('BehavioralHints', () => {
  const WITH_BACKGROUND: HintsResult = {
    hints: ['Pick the payments migration.', 'Say what you owned.', 'End with the 30% drop in incidents.'],
    modelAnswer: '**Situation** The payments migration slipped.',
    hasContext: true,
    citations: [{ n: 1, type: 'file', title: 'resume.pdf', snippet: 'Led payments' }],
  };

  test('steps one at a time, the citations used, and the answer grounded in the background', async () => {
    render(<BehavioralHints question="Tell me about a conflict." roleLevel="EM" />);
    fireEvent.click(screen.getByRole('button', { name: /Get hints/ }));
    expect(screen.getByRole('button', { name: /Thinking…/ })).toBeDisabled();
    expect(hintCalls.map((c) => [c.request.question, c.request.roleLevel])).toEqual([['Tell me about a conflict.', 'EM']]);
    await act(async () => hintCalls[0]!.resolve(WITH_BACKGROUND));

    expect(screen.getByText('[1] resume.pdf')).toBeInTheDocument();
    expect(screen.getAllByTestId('behavioral-step').map((s) => s.textContent)).toEqual(['Pick the payments migration.']);
    expect(screen.getByText('Step 1 of 3')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Back' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Next step' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next step' }));
    expect(screen.getAllByTestId('behavioral-step')).toHaveLength(3);
    expect(screen.getByText('3 steps')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Next step' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByText('Step 2 of 3')).toBeInTheDocument();

    expect(screen.queryByTestId('behavioral-hints-answer')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show answer' }));
    const answer = screen.getByTestId('behavioral-hints-answer');
    expect(within(answer).getByText('Answer: grounded in your background')).toBeInTheDocument();
    expect(answer).toHaveTextContent('The payments migration slipped.');
    fireEvent.click(screen.getByRole('button', { name: 'Hide answer' }));
    expect(screen.queryByTestId('behavioral-hints-answer')).toBeNull();
  });

  test('without background it asks for it and offers to try again', async () => {
    render(<BehavioralHints question="Q" />);
    fireEvent.click(screen.getByRole('button', { name: /Get hints/ }));
    await act(async () => hintCalls[0]!.resolve({ hints: [], modelAnswer: '', hasContext: false }));
    expect(screen.getByRole('note')).toHaveTextContent(/upload a résumé in Files or fill in your Profile/);
    expect(screen.queryByTestId('behavioral-step')).toBeNull();
    expect(screen.getByRole('button', { name: /Try again/ })).toBeEnabled();
  });

  test('a failure toasts; another question starts over', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const view = render(<BehavioralHints question="Q1" />);
    fireEvent.click(screen.getByRole('button', { name: /Get hints/ }));
    await act(async () => hintCalls[0]!.reject(new Error('down')));
    expect(toasts.map((t) => t.title)).toEqual(['Couldn’t fetch hints']);

    fireEvent.click(screen.getByRole('button', { name: /Get hints/ }));
    await act(async () => hintCalls[1]!.resolve(WITH_BACKGROUND));
    expect(screen.getAllByTestId('behavioral-step')).toHaveLength(1);
    view.rerender(<BehavioralHints question="Q2" />);
    expect(screen.queryByTestId('behavioral-step')).toBeNull();
    expect(screen.getByRole('button', { name: /Get hints/ })).toBeEnabled();
    errors.mockRestore();
  });
});
