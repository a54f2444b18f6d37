// The workbench frame: its question reads the window's player itself (pause and resume act on it,
// the badge of what it does follows it) and takes the highlight and the replay from whoever
// speaks; its panel folds away; and the speech controls it shows.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, test } from 'vitest';
import { getSpeechState, setSpeechEnvironment, speakSequence } from '../speech/player';
import { fakeSpeech, settle } from '../speech/testing/fakeSpeech';
import { SpeechControl } from './SpeechControl';
import { QuestionVoiceContext, type QuestionVoice } from './useQuestionSpeech';
import { FrameQuestion, WorkbenchFrame } from './WorkbenchFrame';

afterEach(() => setSpeechEnvironment(null));

const QUESTION = 'Tell me about a conflict.';

function Frame({ voice }: { voice?: QuestionVoice }) {
  const [tab, setTab] = useState<'question' | 'notes'>('question');
  const frame = (
    <WorkbenchFrame
      tab={tab}
      onTabChange={setTab}
      tabs={[
        { id: 'question', label: 'Question', content: <FrameQuestion text={QUESTION} testId="frame-question" /> },
        { id: 'notes', label: 'Notes', content: <p>Notes here</p> },
      ]}
    >
      <section>Answer side</section>
    </WorkbenchFrame>
  );
  return voice ? <QuestionVoiceContext.Provider value={voice}>{frame}</QuestionVoiceContext.Provider> : frame;
}

// The player reads the question over stand-in media until something stops it.
async function readAloud() {
  const fake = fakeSpeech();
  setSpeechEnvironment(fake.env);
  void speakSequence([QUESTION]).catch(() => {});
  await act(async () => {
    await settle();
    fake.requests[0]!.resolve();
    await settle(30);
  });
  return fake;
}

describe('WorkbenchFrame', () => {
  test('the question pauses and resumes the window’s player while it reads', async () => {
    render(<Frame />);
    expect(screen.queryByRole('button', { name: /the question/ })).toBeNull();
    const fake = await readAloud();
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Pause the question (start answering anytime)' })));
    expect(getSpeechState()).toEqual({ speaking: true, paused: true });
    expect(fake.audios[0]!.paused).toBe(true);
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Resume the question' })));
    expect(getSpeechState()).toEqual({ speaking: true, paused: false });
    await act(async () => {
      fake.audios[0]!.finish();
      await settle(30);
    });
    // Nobody offered to read it again.
    expect(screen.queryByRole('button', { name: /the question/ })).toBeNull();
  });

  test('the word being read is marked and the question replayed through whoever speaks it', () => {
    const replays: string[] = [];
    render(<Frame voice={{ highlight: { start: 5, end: 7 }, replay: () => replays.push('again') }} />);
    const question = screen.getByTestId('frame-question');
    expect(question.querySelector('mark')?.textContent).toBe('me');
    expect(question).toHaveTextContent(QUESTION);
    fireEvent.click(screen.getByRole('button', { name: 'Replay the question' }));
    expect(replays).toEqual(['again']);
  });

  test('tabs switch, and the panel folds away and back, the answer side staying', () => {
    render(<Frame />);
    fireEvent.mouseDown(screen.getByRole('tab', { name: 'Notes' }));
    expect(screen.getByText('Notes here')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Collapse panel' }));
    expect(screen.queryByRole('tab')).toBeNull();
    expect(screen.getByText('Answer side')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Expand panel' }));
    expect(screen.getByRole('tab', { name: 'Notes' })).toHaveAttribute('data-state', 'active');
  });
});

describe('SpeechControl', () => {
  test.each([
    [{ speaking: true, paused: false, canReplay: true }, 'Pause the question (start answering anytime)', 'pause'],
    [{ speaking: true, paused: true, canReplay: true }, 'Resume the question', 'resume'],
    [{ speaking: false, paused: false, canReplay: true }, 'Replay the question', 'replay'],
  ])('%j offers %s', (state, label, call) => {
    const calls: string[] = [];
    render(<SpeechControl {...state} onPause={() => calls.push('pause')} onResume={() => calls.push('resume')} onReplay={() => calls.push('replay')} />);
    expect(screen.getAllByRole('button')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect(calls).toEqual([call]);
  });

  test('nothing when the question is not read and may not be replayed', () => {
    const { container } = render(<SpeechControl speaking={false} paused={false} canReplay={false} onPause={() => {}} onResume={() => {}} onReplay={() => {}} />);
    expect(container).toBeEmptyDOMElement();
  });
});
