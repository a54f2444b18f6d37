// The transcript intake: system-audio segments into heard lines and turns, microphone segments
// into the user's own lines, and the back end's microphone held by the newest listener only.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RichTranscript } from '../../backend';
import { FakePageApi } from '../../bridge/testing/fakePageApi';
import type { Message } from '../../data';
import { fakeHost, message } from '../testing/engineHost';
import { ManualTimers } from '../testing/manualTimers';
import { TranscriptIntake, micDeviceArgs, openMicrophone, type AnswerRequest } from './intake';
import type { StatePatch } from './store';

const settle = () => new Promise((r) => setTimeout(r, 0));
const WAV = 'UklGRiQAAABXQVZFZm10IBAAAAABAAEAgD4AAAB9AAACABAAZGF0YQAAAAA=';

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup(state: StatePatch = { capturing: true }) {
  const api = new FakePageApi({ label: 'main' }).install();
  const timers = new ManualTimers();
  const host = fakeHost(state);
  const answered: Array<{ text: string; messages: readonly Message[]; images: readonly string[]; speaker: string; options: AnswerRequest }> = [];
  const transcriptions: Array<Deferred<RichTranscript>> = [];
  const micTranscriptions: Array<Deferred<string>> = [];
  const intake = new TranscriptIntake(
    {
      ...host,
      now: timers.now,
      answer: async (text, messages, images, speaker, options) => {
        answered.push({ text, messages, images, speaker, options });
      },
    },
    {
      transcribeRich: () => {
        const d = deferred<RichTranscript>();
        transcriptions.push(d);
        return d.promise;
      },
      transcribe: () => {
        const d = deferred<string>();
        micTranscriptions.push(d);
        return d.promise;
      },
      turnOptions: { now: timers.now, setTimer: timers.set, clearTimer: timers.clear },
    },
  );
  intake.attach();
  intake.beginSession();
  // A segment arrives and its transcription is asked for.
  const segment = async () => {
    api.deliver('speech-detected', WAV);
    await settle();
    return transcriptions.at(-1)!;
  };
  const heard = () => host.state().conversation.messages.map((m) => [m.speaker, m.content]);
  return { api, timers, host, intake, answered, transcriptions, micTranscriptions, segment, heard };
}

afterEach(() => vi.restoreAllMocks());

describe('system-audio segments', () => {
  it('turn into a heard line at once and, once the speaker pauses, into a turn to answer', async () => {
    const { timers, host, answered, segment, heard } = setup();
    await settle();
    const t = await segment();
    expect(host.state().isProcessing).toBe(true);
    t.resolve({ transcript: 'What is your current role?', entities: [{ label: 'role', value: ' Role ' }] });
    await settle();
    expect(heard()).toEqual([['Them', 'What is your current role?']]);
    expect(host.state()).toMatchObject({ lastTranscription: 'What is your current role?', lastSpeaker: 'Them', isProcessing: false });
    expect(host.state().sttEntities).toEqual([{ label: 'role', value: 'Role' }]);
    expect(answered).toEqual([]);
    // A finished sentence closes the turn after 700 ms.
    timers.advance(700);
    expect(answered).toHaveLength(1);
    expect(answered[0]).toMatchObject({ text: 'What is your current role?', speaker: 'Them', images: [], options: { skipUserCommit: true, turnParts: 1 } });
    expect(answered[0]!.messages.map((m) => m.content)).toEqual(['What is your current role?']);
  });

  it('keep a turn open while a later segment is still being transcribed, and join them', async () => {
    const { timers, answered, segment } = setup();
    await settle();
    const first = await segment();
    first.resolve({ transcript: 'so what is your', speaker: 'Interviewer' });
    await settle();
    const second = await segment();
    timers.advance(5000);
    expect(answered).toEqual([]);
    second.resolve({ transcript: 'current role?', speaker: 'Interviewer' });
    await settle();
    timers.advance(700);
    expect(answered.map((a) => [a.text, a.speaker, a.options.turnParts])).toEqual([['so what is your current role?', 'Interviewer', 2]]);
  });

  it('ask for each transcription at once, and take them in the order the speech was heard', async () => {
    const { timers, host, answered, segment, heard, transcriptions } = setup();
    await settle();
    const first = await segment();
    const second = await segment();
    // The second was asked while the first is still on its way.
    expect(transcriptions).toHaveLength(2);
    second.resolve({ transcript: 'current role?' });
    await settle();
    timers.advance(5000);
    // The second waits for the words said before it; the turn stays open for both.
    expect(heard()).toEqual([]);
    expect(answered).toEqual([]);
    expect(host.state().isProcessing).toBe(true);
    first.resolve({ transcript: 'so what is your' });
    await settle();
    expect(heard()).toEqual([
      ['Them', 'current role?'],
      ['Them', 'so what is your'],
    ]);
    expect(host.state().isProcessing).toBe(false);
    timers.advance(700);
    expect(answered.map((a) => [a.text, a.options.turnParts])).toEqual([['so what is your current role?', 2]]);
  });

  it('take in what came back after a segment whose transcription failed, and forget the order when listening starts over', async () => {
    const { intake, timers, answered, segment, heard } = setup();
    await settle();
    const first = await segment();
    const second = await segment();
    second.resolve({ transcript: 'Are you still there?' });
    first.reject(new Error('Backend stt error 503: busy'));
    await settle();
    expect(heard()).toEqual([['Them', 'Are you still there?']]);
    timers.advance(700);
    expect(answered.map((a) => a.text)).toEqual(['Are you still there?']);
    // A segment left hanging by an earlier listening period holds up nothing after it.
    await segment();
    intake.endSession();
    intake.beginSession();
    (await segment()).resolve({ transcript: 'Hello again?' });
    await settle();
    expect(heard()[0]).toEqual(['Them', 'Hello again?']);
  });

  it('send the images waiting for the next turn with it, and only with it', async () => {
    const { timers, host, answered, segment } = setup({ capturing: true, pendingImages: ['SU1H'] });
    await settle();
    (await segment()).resolve({ transcript: 'Can you see my screen now?' });
    await settle();
    timers.advance(700);
    expect(answered[0]!.images).toEqual(['SU1H']);
    expect(host.state().pendingImages).toEqual([]);
  });

  it('answer a turn that repeats one answered before only once', async () => {
    const { timers, answered, segment } = setup();
    await settle();
    for (const text of ['What is the budget for this year?', 'Okay.', 'What is the budget for this year?']) {
      (await segment()).resolve({ transcript: text });
      await settle();
      timers.advance(1100);
    }
    expect(answered.map((a) => a.text)).toEqual(['What is the budget for this year?']);
  });

  it.each([
    ['a failed transcription shows its message and opens the panel', new Error('Backend stt error 503: busy'), 'Backend stt error 503: busy'],
    ['a failure without a message says what failed', {}, 'Failed to transcribe audio'],
  ])('%s', async (_name, reason, error) => {
    const { host, segment, heard } = setup();
    await settle();
    (await segment()).reject(reason);
    await settle();
    expect(host.state()).toMatchObject({ error, isPopoverOpen: true, isProcessing: false });
    expect(heard()).toEqual([]);
  });

  it('say in the transcript where heard speech could not be transcribed, once for a run of failures', async () => {
    const { host, segment, timers } = setup();
    await settle();
    const at = timers.now();
    const down = new Error('Backend stt error 503: Speech transcription is not available');
    (await segment()).reject(down);
    await settle();
    timers.advance(3000);
    (await segment()).reject(down);
    await settle();
    expect(host.state().untranscribed).toEqual([{ at, source: 'system', reason: down.message, count: 2 }]);
    // A line heard in between: the next failure is a place of its own.
    (await segment()).resolve({ transcript: 'Can you hear me now?' });
    await settle();
    timers.advance(1000);
    (await segment()).reject(down);
    await settle();
    expect(host.state().untranscribed.map((u) => [u.at - at, u.count])).toEqual([
      [0, 2],
      [4000, 1],
    ]);
  });

  it('drop what is not speech, and what comes in after listening stopped', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const { intake, host, segment, heard, transcriptions, api } = setup();
    await settle();
    (await segment()).resolve({ transcript: 'Thanks for watching!' });
    await settle();
    const late = await segment();
    intake.endSession();
    late.resolve({ transcript: 'Said as listening stopped' });
    await settle();
    expect(heard()).toEqual([]);
    expect(host.state().lastTranscription).toBe('');
    host.set({ capturing: false });
    api.deliver('speech-detected', WAV);
    await settle();
    expect(transcriptions).toHaveLength(2);
  });

  it('say what went wrong when the back end could not encode a segment', async () => {
    const { api, host } = setup({ capturing: true, isProcessing: true, isAIProcessing: true });
    await settle();
    api.deliver('audio-encoding-error', 'no data');
    expect(host.state()).toMatchObject({ error: 'Failed to process audio: no data', isProcessing: false, isAIProcessing: false });
  });
});

describe('heard lines', () => {
  it('store a line once when it comes twice in a row, and nothing blank', () => {
    const { intake, heard } = setup();
    intake.commitHeardLine('  Budget is fixed ', 'Them');
    intake.commitHeardLine('Budget is fixed', 'You');
    intake.commitHeardLine('   ', 'Them');
    expect(heard()).toEqual([['Them', 'Budget is fixed']]);
  });
});

describe('microphone segments', () => {
  const otherSide = 'We will ship the new release on Friday morning';

  it('store the user’s line and answer it against the messages before it', async () => {
    const { intake, host, answered, micTranscriptions, heard } = setup();
    const handled = intake.micSegment(WAV);
    micTranscriptions[0]!.resolve('I can take the release notes');
    await handled;
    expect(heard()).toEqual([['You', 'I can take the release notes']]);
    expect(answered).toEqual([{ text: 'I can take the release notes', messages: [], images: [], speaker: 'You', options: { skipUserCommit: true } }]);
    expect(host.state().conversation.messages[0]!.origin).toBe('transcript');
  });

  it('drop the speakers heard again through the microphone', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const { intake, host, answered, micTranscriptions, timers } = setup();
    timers.advance(10_000);
    host.set({ conversation: { ...host.state().conversation, messages: [message('user', otherSide, { speaker: 'Them', timestamp: 9000 })] } });
    const handled = intake.micSegment(WAV);
    micTranscriptions[0]!.resolve(otherSide.toLowerCase());
    await handled;
    expect(host.state().conversation.messages).toHaveLength(1);
    expect(answered).toEqual([]);
  });

  it('are dropped while paused, before and after their transcription', async () => {
    const { intake, host, answered, micTranscriptions } = setup({ capturing: true, isPaused: true });
    await intake.micSegment(WAV);
    expect(micTranscriptions).toHaveLength(0);
    host.set({ isPaused: false });
    const handled = intake.micSegment(WAV);
    host.set({ isPaused: true });
    micTranscriptions[0]!.resolve('I can take the release notes');
    await handled;
    expect(answered).toEqual([]);
    expect(host.state().conversation.messages).toEqual([]);
  });

  it.each([
    [new Error('Backend stt error 500: down'), 'Backend stt error 500: down'],
    [{}, 'Microphone transcription failed.'],
  ])('show a failed transcription (%s)', async (reason, error) => {
    const { intake, host, micTranscriptions } = setup();
    const handled = intake.micSegment(WAV);
    micTranscriptions[0]!.reject(reason);
    await handled;
    expect(host.state().error).toBe(error);
    expect(host.state().untranscribed).toEqual([expect.objectContaining({ source: 'mic', reason: error, count: 1 })]);
  });
});

describe('the back end’s microphone', () => {
  function mic({ startFails }: { startFails?: string } = {}) {
    const api = new FakePageApi({
      label: 'main',
      commands: {
        start_mic_capture: () => {
          if (startFails !== undefined) throw startFails;
          return null;
        },
        stop_mic_capture: () => null,
      },
    }).install();
    const got = { segments: [] as string[], errors: [] as string[], levels: [] as number[][], paused: false };
    const sink = { segment: (b: string) => got.segments.push(b), paused: () => got.paused, failed: (e: string) => got.errors.push(e) };
    const onLevel = (e: Event) => got.levels.push((e as CustomEvent<number[]>).detail);
    window.addEventListener('mic-level', onLevel);
    const ready = () => vi.waitFor(() => expect(api.listenerCount('mic-audio-level')).toBe(1));
    return { api, got, sink, ready, done: () => window.removeEventListener('mic-level', onLevel) };
  }

  it.each([
    ['', {}],
    ['default', {}],
    ['alsa_input.usb', { deviceId: 'alsa_input.usb' }],
  ])('starts on the input %j with %j', (id, args) => {
    expect(micDeviceArgs(id)).toEqual(args);
  });

  it('hands on the segments, sends the levels out as zeros while paused, and stops when closed', async () => {
    const { api, got, sink, ready, done } = mic();
    const close = openMicrophone('alsa_input.usb', sink);
    await ready();
    expect(api.callsOf('start_mic_capture')).toEqual([{ deviceId: 'alsa_input.usb' }]);
    api.deliver('mic-speech-detected', WAV);
    const bands = Array.from({ length: 24 }, (_, i) => i / 24);
    api.deliver('mic-audio-level', bands);
    got.paused = true;
    api.deliver('mic-audio-level', bands);
    expect(got.segments).toEqual([WAV]);
    expect(got.levels).toEqual([bands, new Array(24).fill(0)]);
    const stops = api.callsOf('stop_mic_capture').length;
    close();
    await settle();
    expect(api.callsOf('stop_mic_capture')).toHaveLength(stops + 1);
    expect(api.listenerCount('mic-speech-detected')).toBe(0);
    done();
  });

  it('lets the newest listener hold the capture: an older one closing does not stop it', async () => {
    const { api, sink, ready, done } = mic();
    const older = openMicrophone('default', sink);
    await ready();
    const newer = openMicrophone('alsa_input.usb', sink);
    await vi.waitFor(() => expect(api.callsOf('start_mic_capture')).toHaveLength(2));
    const stops = api.callsOf('stop_mic_capture').length;
    older();
    await settle();
    expect(api.callsOf('stop_mic_capture')).toHaveLength(stops);
    newer();
    await settle();
    expect(api.callsOf('stop_mic_capture')).toHaveLength(stops + 1);
    done();
  });

  it('starts nothing for a listener closed before the capture was stopped for it', async () => {
    const { api, sink, done } = mic();
    openMicrophone('default', sink)();
    await settle();
    await settle();
    expect(api.callsOf('start_mic_capture')).toEqual([]);
    done();
  });

  it.each([
    ['Device busy', "Couldn't start the microphone: Device busy"],
    ['', "Couldn't start the microphone. Check System Settings → Privacy & Security → Microphone."],
  ])('says why the microphone did not start (%j)', async (failure, error) => {
    const { got, sink, done } = mic({ startFails: failure });
    openMicrophone('default', sink);
    await vi.waitFor(() => expect(got.errors).toEqual([error]));
    done();
  });
});
