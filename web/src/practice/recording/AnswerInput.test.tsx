// The answer box: recording through Web Audio into the draft, each capture failure under its
// banner, and typing with Ctrl+Enter.
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RecorderAudioContext } from './recorder';
import { AnswerInputView } from './AnswerInput';
import { MIC_PERMISSION_DENIED, NOTHING_HEARD, NO_AUDIO_CAPTURED, TRANSCRIPTION_FAILED, type MicEnv } from './microphone';

afterEach(() => vi.restoreAllMocks());

// An audio context whose processor hands over `blocks` of samples when asked.
function fakeContext(blocks: number) {
  const processor = {
    onaudioprocess: null as null | ((e: { inputBuffer: { getChannelData(c: number): Float32Array } }) => void),
    connect: () => {},
    disconnect: () => {},
  };
  const ctx: RecorderAudioContext = {
    sampleRate: 16000,
    state: 'running',
    destination: {},
    createMediaStreamSource: () => ({ connect: () => {}, disconnect: () => {} }),
    createScriptProcessor: () => processor,
    createAnalyser: () => ({ fftSize: 0, smoothingTimeConstant: 0, frequencyBinCount: 64, getByteFrequencyData: (a) => a.fill(128), disconnect: () => {} }),
    resume: async () => {},
    close: async () => {},
  };
  return {
    create: () => ctx,
    feed: () => {
      for (let i = 0; i < blocks; i++) processor.onaudioprocess?.({ inputBuffer: { getChannelData: () => new Float32Array(4096).fill(0.1) } });
    },
  };
}

function mic(fail?: unknown): MicEnv & { stopped: number } {
  const env = {
    stopped: 0,
    enumerateDevices: async () => [{ kind: 'audioinput', label: 'Virtual_Mic', deviceId: 'v' }],
    getUserMedia: async () => {
      if (fail) throw fail;
      return { getTracks: () => [{ stop: () => env.stopped++ }] } as unknown as MediaStream;
    },
  };
  return env;
}

async function record(blocks: number, transcribe: (audio: Blob) => Promise<string>, initialText = '') {
  const audio = fakeContext(blocks);
  const env = mic();
  const changes: string[] = [];
  const onStartRecording = vi.fn();
  render(
    <AnswerInputView
      inputDeviceName="Virtual_Mic"
      micEnv={env}
      recorderOptions={{ createContext: audio.create }}
      transcribe={transcribe}
      initialText={initialText}
      onStartRecording={onStartRecording}
      onTextChange={(t) => changes.push(t)}
    />,
  );
  const user = userEvent.setup();
  if (initialText) await user.click(screen.getByRole('tab', { name: /Speak/ }));
  await user.click(screen.getByRole('button', { name: /Start recording/ }));
  await screen.findByRole('button', { name: /Stop & review/ });
  expect(onStartRecording).toHaveBeenCalledTimes(1);
  audio.feed();
  await user.click(screen.getByRole('button', { name: /Stop & review/ }));
  return { env, changes, user };
}

describe('answering by voice', () => {
  it('starts in voice mode, transcribes the WAV into the draft after a blank line and switches to Type', async () => {
    const heard: Blob[] = [];
    const { env, changes } = await record(
      3,
      async (audio) => {
        heard.push(audio);
        return '  I led the migration.  ';
      },
      'My notes.',
    );
    await waitFor(() => expect(changes.at(-1)).toBe('My notes.\n\nI led the migration.'));
    expect(heard[0]!.type).toBe('audio/wav');
    expect(heard[0]!.size).toBe(44 + 3 * 4096 * 2);
    expect(env.stopped).toBe(1);
    expect(screen.getByRole('tab', { name: /Type/ })).toHaveAttribute('aria-selected', 'true');
  });

  it.each([
    ['no samples', 0, async () => 'x', NO_AUDIO_CAPTURED],
    ['an empty transcript', 2, async () => '   ', NOTHING_HEARD],
    ['a failed transcription with its reason', 2, () => Promise.reject(new Error('Backend stt error 503: no provider')), 'Backend stt error 503: no provider'],
    ['a failed transcription without one', 2, () => Promise.reject(new Error('')), TRANSCRIPTION_FAILED],
  ])('shows %s under "Answer capture failed"', async (_case, blocks, transcribe, text) => {
    await record(blocks, transcribe);
    const banner = await screen.findByRole('alert');
    expect(banner).toHaveTextContent('Answer capture failed');
    expect(banner).toHaveTextContent(text);
  });

  it('names a refused microphone', async () => {
    render(<AnswerInputView micEnv={mic(Object.assign(new Error('denied'), { name: 'NotAllowedError' }))} transcribe={async () => ''} />);
    await userEvent.setup().click(screen.getByRole('button', { name: /Start recording/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent(MIC_PERMISSION_DENIED);
  });
});

describe('answering by text', () => {
  it('starts in Type with initial text, submits the trimmed draft on Ctrl+Enter and clears it', async () => {
    const submitted: string[] = [];
    const { container } = render(<AnswerInputView initialText="Draft" onSubmit={(t) => submitted.push(t)} transcribe={async () => ''} />);
    const editor = await waitFor(() => {
      const el = container.querySelector<HTMLElement>('.ProseMirror');
      expect(el).not.toBeNull();
      return el!;
    });
    expect(screen.getByRole('tab', { name: /Type/ })).toHaveAttribute('aria-selected', 'true');
    const user = userEvent.setup();
    await user.click(editor.querySelector('p')!);
    await user.keyboard('{Control>}{Enter}{/Control}');
    expect(submitted).toEqual(['Draft']);
    await act(async () => {});
    expect(screen.getByRole('button', { name: 'Submit answer' })).toBeDisabled();
  });

  it('says the draft stays when the submit button is hidden', async () => {
    render(<AnswerInputView initialText="x" hideSubmitButton transcribe={async () => ''} />);
    expect(screen.getByText('Your draft stays here until you Check or Submit.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Submit answer' })).toBeNull();
  });
});
