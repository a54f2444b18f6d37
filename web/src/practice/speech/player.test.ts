import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { cancelSpeech, getSpeechState, pauseSpeech, playBlob, resumeSpeech, setSpeechEnvironment, speakSequence, speakWithBrowser, synthEndLimitMs } from './player';
import { createSpeechFeed } from './speechFeed';
import { fakeSpeech, settle, type FakeSpeech } from './testing/fakeSpeech';

// Runs the player's awaited steps until `check` holds.
async function until(check: () => boolean, what = 'the condition'): Promise<void> {
  for (let i = 0; i < 500; i++) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 0));
  }
  throw new Error(`never reached: ${what}`);
}

let fake: FakeSpeech;
let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  fake = fakeSpeech();
  setSpeechEnvironment(fake.env);
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  setSpeechEnvironment(null);
  warn.mockRestore();
});

const texts = () => fake.requests.map((r) => r.text);

describe('speakSequence', () => {
  test('plays the chunks in order and fetches exactly one chunk ahead', async () => {
    const phrases: string[] = [];
    const onStart = vi.fn();
    const onEnd = vi.fn();
    const done = speakSequence(['One.', '  ', 'Two.', 'Three.'], { voice: 'john', onStart, onEnd, onPhrase: (c) => phrases.push(c) });

    await until(() => fake.requests.length === 1);
    await settle();
    // Nothing more is asked for while the first chunk is fetched.
    expect(texts()).toEqual(['One.']);
    expect(fake.requests[0]).toMatchObject({ voice: 'john', speed: 1.15, format: 'mp3' });
    fake.requests[0]!.resolve();

    await until(() => fake.audios.length === 1, 'the first audio');
    expect(onStart).toHaveBeenCalledTimes(1);
    expect(fake.audios[0]!.playbackRate).toBe(1.05);
    expect(texts()).toEqual(['One.', 'Two.']);
    fake.requests[1]!.resolve();
    await settle();
    // Still one ahead while the first plays.
    expect(texts()).toEqual(['One.', 'Two.']);

    fake.audios[0]!.finish();
    await until(() => fake.audios.length === 2, 'the second audio');
    expect(texts()).toEqual(['One.', 'Two.', 'Three.']);
    fake.requests[2]!.resolve();
    fake.audios[1]!.finish();
    await until(() => fake.audios.length === 3, 'the third audio');
    expect(onEnd).not.toHaveBeenCalled();
    fake.audios[2]!.finish();
    await done;

    expect(phrases).toEqual(['One.', 'Two.', 'Three.']);
    expect(onStart).toHaveBeenCalledTimes(1);
    expect(onEnd).toHaveBeenCalledTimes(1);
    expect(fake.synth.spoken).toEqual([]);
    expect(new Set(fake.revoked).size).toBe(3);
    expect(getSpeechState().speaking).toBe(false);
  });

  test('a second sequence stops the first at once, and only the second calls onEnd', async () => {
    const endA = vi.fn();
    const endB = vi.fn();
    let aDone = false;
    const a = speakSequence(['First one.', 'First two.'], { onEnd: endA }).then(() => (aDone = true));
    await until(() => fake.requests.length === 1);
    fake.requests[0]!.resolve();
    await until(() => fake.audios.length === 1);
    const playing = fake.audios[0]!;
    const prefetch = fake.requests[1]!;

    const b = speakSequence(['Second.'], { onEnd: endB });
    // Stopped and emptied at once, its fetch ahead given up, the sequence ended quietly.
    expect(playing.paused).toBe(true);
    expect(playing.src).toBeNull();
    expect(prefetch.signal?.aborted).toBe(true);
    await until(() => aDone, 'the first sequence to end');

    await until(() => fake.requests.length === 3);
    expect(fake.requests[2]!.text).toBe('Second.');
    fake.requests[2]!.resolve();
    await until(() => fake.audios.length === 2);
    fake.audios[1]!.finish();
    await Promise.all([a, b]);
    expect(texts()).toEqual(['First one.', 'First two.', 'Second.']);
    expect(endA).not.toHaveBeenCalled();
    expect(endB).toHaveBeenCalledTimes(1);
  });

  test('cancelling settles the playback even when the emptied element reports nothing', async () => {
    let ended = false;
    const onEnd = vi.fn();
    const done = speakSequence(['Only chunk.'], { onEnd }).then(() => (ended = true));
    await until(() => fake.requests.length === 1);
    fake.requests[0]!.resolve();
    await until(() => fake.audios.length === 1);

    // The fake element fires neither "ended" nor "error" once its source is gone.
    cancelSpeech();
    await until(() => ended, 'the sequence to settle after cancel');
    await done;
    expect(onEnd).not.toHaveBeenCalled();
    expect(fake.audios[0]!.listenerCount()).toBe(0);
    expect(fake.synth.spoken).toEqual([]);

    const alone = playBlob(new Blob(['x']));
    cancelSpeech();
    await expect(alone).rejects.toMatchObject({ name: 'AbortError' });
  });

  test.each([
    {
      name: 'the service fails one chunk',
      arrange: () => {},
      answer: (i: number) => (i === 1 ? fake.requests[i]!.reject(new Error('Backend tts error 503: no provider')) : fake.requests[i]!.resolve()),
      byBrowser: ['Two.'],
      logged: true,
    },
    {
      name: 'the audio of one chunk is refused',
      arrange: () => {
        fake.onAudio = (audio) => {
          if (fake.audios.length === 0) audio.refuseWith = new DOMException('not allowed', 'NotAllowedError');
        };
      },
      answer: (i: number) => fake.requests[i]!.resolve(),
      byBrowser: ['One.'],
      logged: false,
    },
    {
      name: 'the element fails on one chunk',
      arrange: () => {
        fake.onAudio = (audio) => {
          if (fake.audios.length === 2) queueMicrotask(() => audio.fail());
        };
      },
      answer: (i: number) => fake.requests[i]!.resolve(),
      byBrowser: ['Three.'],
      logged: false,
    },
  ])('when $name, that chunk alone is spoken by the page voice', async ({ arrange, answer, byBrowser, logged }) => {
    arrange();
    const onEnd = vi.fn();
    const done = speakSequence(['One.', 'Two.', 'Three.'], { onEnd });
    // Answer every request and finish every audio that plays, until the sequence ends.
    let over = false;
    void done.finally(() => (over = true));
    let answered = 0;
    for (let step = 0; step < 200 && !over; step++) {
      while (answered < fake.requests.length) answer(answered++);
      for (const audio of fake.audios) if (!audio.paused && audio.listenerCount() > 0) audio.finish();
      await new Promise((r) => setTimeout(r, 0));
    }
    await done;
    expect(fake.synth.spoken.map((u) => u.text)).toEqual(byBrowser);
    expect(fake.synth.spoken[0]!.rate).toBe(1.15);
    expect(onEnd).toHaveBeenCalledTimes(1);
    if (logged) expect(warn).toHaveBeenCalledWith('Cloud TTS chunk failed:', expect.any(Error));
    else expect(warn).not.toHaveBeenCalledWith('Cloud TTS chunk failed:', expect.anything());
  });

  test('with a page voice that loses the end of an utterance started right after another, every chunk waits for quiet and the sequence ends', async () => {
    fake.env.synthQuietMs = 80;
    fake.synth.losesEndWithinMs = 40;
    const onEnd = vi.fn();
    const started: number[] = [];
    const done = speakSequence(['One.', 'Two.', 'Three.'], { onEnd, onPhrase: () => started.push(Date.now()) });
    for (let i = 0; i < 3; i++) {
      await until(() => fake.requests.length > i, `request ${i + 1}`);
      fake.requests[i]!.reject(new Error('Backend tts error 503: unavailable'));
    }
    // Well before an end could be taken for lost.
    const late = new Promise<string>((r) => setTimeout(() => r('still speaking'), 2000));
    expect(await Promise.race([done.then(() => 'ended'), late])).toBe('ended');
    expect(fake.synth.spoken.map((u) => u.text)).toEqual(['One.', 'Two.', 'Three.']);
    expect(fake.synth.lost).toEqual([]);
    expect(onEnd).toHaveBeenCalledTimes(1);
    expect(getSpeechState().speaking).toBe(false);
  });

  test('when neither engine can speak, the synthesiser error rejects the sequence', async () => {
    fake.withoutSynth();
    const done = speakSequence(['Hello.']);
    await until(() => fake.requests.length === 1);
    fake.requests[0]!.reject(new Error('Backend tts error 503: unavailable'));
    await expect(done).rejects.toThrow('Speech synthesis is not available.');
  });

  test('an abort of its signal during playback rejects with an abort error and stops the audio', async () => {
    const controller = new AbortController();
    const done = speakSequence(['Hello.', 'Again.'], { signal: controller.signal });
    await until(() => fake.requests.length === 1);
    fake.requests[0]!.resolve();
    await until(() => fake.audios.length === 1);
    controller.abort();
    await expect(done).rejects.toMatchObject({ name: 'AbortError' });
    expect(fake.audios[0]!.paused).toBe(true);
  });

  test('a source that is still growing is spoken as it grows, and the sequence ends when it is finished', async () => {
    const feed = createSpeechFeed();
    const onEnd = vi.fn();
    const done = speakSequence(feed, { onEnd });
    feed.push('Hello there. How');
    await until(() => fake.requests.length === 1);
    expect(texts()).toEqual(['Hello there.']);
    fake.requests[0]!.resolve();
    await until(() => fake.audios.length === 1);
    fake.audios[0]!.finish();
    await settle();
    expect(onEnd).not.toHaveBeenCalled();

    feed.push(' are you? Fine');
    await until(() => fake.requests.length === 2);
    expect(fake.requests[1]!.text).toBe('How are you?');
    fake.requests[1]!.resolve();
    await until(() => fake.audios.length === 2);
    // A chunk that comes while another plays is fetched at once, not after it.
    feed.finish();
    await until(() => fake.requests.length === 3);
    expect(fake.requests[2]!.text).toBe('Fine');
    fake.requests[2]!.resolve();
    fake.audios[1]!.finish();
    await until(() => fake.audios.length === 3);
    fake.audios[2]!.finish();
    await done;
    expect(onEnd).toHaveBeenCalledTimes(1);
  });

  test('reports progress within a chunk from the audio, and the end as 1', async () => {
    const progress: number[] = [];
    const done = speakSequence(['Some words here.'], { onProgress: (p) => progress.push(p) });
    await until(() => fake.requests.length === 1);
    fake.requests[0]!.resolve();
    await until(() => fake.audios.length === 1);
    const audio = fake.audios[0]!;
    audio.progress(1, Number.POSITIVE_INFINITY);
    audio.progress(1, 4);
    audio.progress(5, 4);
    audio.finish();
    await done;
    expect(progress).toEqual([0.25, 1, 1]);
  });
});

describe('pause, resume and the page voice', () => {
  test('pausing when nothing plays returns false', () => {
    expect(pauseSpeech()).toBe(false);
    expect(getSpeechState().paused).toBe(false);
  });

  test('pause and resume act on the audio that plays', async () => {
    const done = speakSequence(['Hello.']);
    await until(() => fake.requests.length === 1);
    fake.requests[0]!.resolve();
    await until(() => fake.audios.length === 1);
    const audio = fake.audios[0]!;
    expect(pauseSpeech()).toBe(true);
    expect(audio.paused).toBe(true);
    expect(getSpeechState()).toEqual({ speaking: true, paused: true });
    expect(resumeSpeech()).toBe(true);
    expect(audio.paused).toBe(false);
    expect(getSpeechState().paused).toBe(false);
    audio.finish();
    await done;
    expect(resumeSpeech()).toBe(false);
  });

  test('pause and resume reach the synthesiser when it is the one speaking', async () => {
    fake.synth.autoFinish = false;
    const spoken = speakWithBrowser('Hello there.');
    await settle();
    expect(pauseSpeech()).toBe(true);
    expect(fake.synth.paused).toBe(true);
    expect(resumeSpeech()).toBe(true);
    expect(fake.synth.paused).toBe(false);
    fake.synth.finishCurrent();
    await spoken;
  });

  test.each([
    [1.15, 1.15],
    [3, 2],
    [0.2, 0.5],
    [Number.NaN, 1],
  ])('the page voice speaks at speed %s as rate %s', async (speed, rate) => {
    await speakWithBrowser('Hi.', {}, speed);
    expect(fake.synth.spoken.at(-1)!.rate).toBe(rate);
  });

  test('an utterance whose end never comes is taken as spoken once its time is well past, a pause not counted', async () => {
    vi.useFakeTimers();
    try {
      fake.synth.autoFinish = false;
      const text = 'Tell me about yourself.';
      const limit = synthEndLimitMs(text, 1.15);
      expect(limit).toBe(3000 + Math.round((2000 * text.length) / (12 * 1.15)));
      let over = false;
      const spoken = speakWithBrowser(text).then(() => (over = true));
      await settle();
      expect(pauseSpeech()).toBe(true);
      await vi.advanceTimersByTimeAsync(limit);
      expect(over).toBe(false);
      expect(resumeSpeech()).toBe(true);
      await vi.advanceTimersByTimeAsync(limit - 500);
      expect(over).toBe(false);
      await vi.advanceTimersByTimeAsync(1000);
      await spoken;
      expect(fake.synth.cancels).toBe(1);
      expect(fake.synth.speaking).toBe(false);
      expect(getSpeechState().speaking).toBe(false);
      expect(warn).toHaveBeenCalledWith('Speech synthesis never reported the end of an utterance; going on.');
    } finally {
      vi.useRealTimers();
    }
  });

  test('the page voice fails plainly without a synthesiser and when the utterance fails', async () => {
    fake.synth.autoFinish = false;
    const failing = speakWithBrowser('Hi.');
    await settle();
    fake.synth.current!.onerror!();
    await expect(failing).rejects.toThrow('Browser speech synthesis failed.');
    fake.withoutSynth();
    await expect(speakWithBrowser('Hi.')).rejects.toThrow('Speech synthesis is not available.');
  });
});
