import { afterEach, describe, expect, it, vi } from 'vitest';
import { hang, type FunctionHandler } from './testing/fakeBackend';
import { loadBackend, signIn } from './testing/loadBackend';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const wav = () => new Blob([new Uint8Array([82, 73, 70, 70])], { type: 'audio/wav' });
const answer = (body: unknown, status = 200) => new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });

// Signs in with real timers, then scripts "stt" attempt by attempt and fakes the clock.
async function withAttempts(script: FunctionHandler[]) {
  const b = await loadBackend();
  await signIn(b);
  let n = 0;
  b.fake.functions.set('stt', (req, user, signal) => (script[n++] ?? script.at(-1)!)(req, user, signal));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  const attempts = () => b.fake.calls('/functions/v1/stt').length;
  return { b, attempts };
}

// Lets pending promise chains run without moving the clock.
const settle = () => vi.advanceTimersByTimeAsync(0);

describe('backendTranscribeRich', () => {
  it('posts the bytes with their type and reads the rich reply', async () => {
    const { b } = await withAttempts([() => answer({ transcript: '  hello there ', speaker: 'them', entities: [{ label: 'org', value: 'Acme' }] })]);
    const result = await b.transcribe.backendTranscribeRich(wav());
    expect(result).toEqual({ transcript: 'hello there', speaker: 'them', entities: [{ label: 'org', value: 'Acme' }] });
    const sent = b.fake.calls('/functions/v1/stt')[0]!;
    expect(sent.headers['content-type']).toBe('audio/wav');
    expect([...(sent.body as Uint8Array)]).toEqual([82, 73, 70, 70]);
  });

  it.each([
    ['blanks', { transcript: '   ' }, { transcript: '' }],
    ['no transcript, empty speaker, entities not a list', { speaker: '', entities: 'x' }, { transcript: '' }],
  ])('reads a reply of %s', async (_name, reply, expected) => {
    const { b } = await withAttempts([() => answer(reply)]);
    expect(await b.transcribe.backendTranscribeRich(wav())).toEqual(expected);
  });

  it('uses audio/wav for a blob without a type', async () => {
    const { b } = await withAttempts([() => answer({ transcript: 'x' })]);
    await b.transcribe.backendTranscribe(new Blob([new Uint8Array([1])]));
    expect(b.fake.calls('/functions/v1/stt')[0]!.headers['content-type']).toBe('audio/wav');
  });

  it('retries a timed-out attempt after waiting 400 ms and gives the second result', async () => {
    const { b, attempts } = await withAttempts([hang, () => answer({ transcript: 'second' })]);
    const result = b.transcribe.backendTranscribeRich(wav());
    await settle();
    expect(attempts()).toBe(1);
    await vi.advanceTimersByTimeAsync(12000);
    expect(attempts()).toBe(1);
    await vi.advanceTimersByTimeAsync(399);
    expect(attempts()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempts()).toBe(2);
    expect(await result).toEqual({ transcript: 'second' });
    expect(console.warn).toHaveBeenCalledWith(expect.stringMatching(/^\[stt\] attempt 1\/3 failed after 12000ms: stt attempt exceeded 12s$/));
  });

  it('waits 400 then 1200 ms and fails with the time-out text after three slow attempts', async () => {
    const { b, attempts } = await withAttempts([hang]);
    const result = b.transcribe.backendTranscribeRich(wav()).catch((e: Error) => e);
    await vi.advanceTimersByTimeAsync(12000 + 400);
    expect(attempts()).toBe(2);
    await vi.advanceTimersByTimeAsync(20000 + 1199);
    expect(attempts()).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempts()).toBe(3);
    await vi.advanceTimersByTimeAsync(30000);
    expect(((await result) as Error).message).toBe('Speech transcription timed out; the speech service is slow right now');
  });

  it('gives the last error when the last attempt failed otherwise', async () => {
    const { b } = await withAttempts([hang, () => answer('bad gateway', 502)]);
    const result = b.transcribe.backendTranscribeRich(wav(), undefined, [1000, 500, 500]).catch((e: Error) => e);
    await vi.advanceTimersByTimeAsync(1000 + 400 + 1200 + 10);
    expect(((await result) as Error).message).toBe('Backend stt error 502: bad gateway');
  });

  it('names a sub-second time-out in milliseconds', async () => {
    const { b } = await withAttempts([hang, () => answer('x', 429)]);
    const result = b.transcribe.backendTranscribeRich(wav(), undefined, [250, 250, 250]).catch((e: Error) => e);
    await vi.advanceTimersByTimeAsync(250 + 400);
    await result;
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('stt attempt exceeded 250ms'));
  });

  // An expired session is one attempt: the request, the refresh, its one retry, then sign-out.
  it.each([
    ['a 429', () => answer('slow down', 429), 'Backend stt error 429: slow down', 1],
    ['an expired session', () => answer('{}', 401), 'Your session expired. Please sign in again.', 2],
  ])('does not retry %s', async (_name, handler, message, requests) => {
    const { b, attempts } = await withAttempts([handler]);
    const result = b.transcribe.backendTranscribeRich(wav()).catch((e: Error) => e);
    await vi.advanceTimersByTimeAsync(5000);
    expect(((await result) as Error).message).toBe(message);
    expect(attempts()).toBe(requests);
  });

  it('retries a server error whose text only contains 4290 or 14010', async () => {
    const { b, attempts } = await withAttempts([() => answer('upstream code 4290', 500), () => answer({ transcript: 'ok' })]);
    const result = b.transcribe.backendTranscribeRich(wav());
    await vi.advanceTimersByTimeAsync(400);
    expect(await result).toEqual({ transcript: 'ok' });
    expect(attempts()).toBe(2);
  });

  it('stops with "Transcription cancelled" when the caller aborts during an attempt or the back-off', async () => {
    for (const abortAt of [100, 12000 + 200]) {
      const { b, attempts } = await withAttempts([hang]);
      const caller = new AbortController();
      const result = b.transcribe.backendTranscribeRich(wav(), caller.signal).catch((e: Error) => e);
      await vi.advanceTimersByTimeAsync(abortAt);
      caller.abort();
      await settle();
      expect(((await result) as Error).message).toBe('Transcription cancelled');
      await vi.advanceTimersByTimeAsync(60000);
      expect(attempts()).toBe(1);
      vi.useRealTimers();
    }
  });

  it('fails at once for a signal already aborted', async () => {
    const { b, attempts } = await withAttempts([() => answer({ transcript: 'x' })]);
    const caller = new AbortController();
    caller.abort();
    await expect(b.transcribe.backendTranscribeRich(wav(), caller.signal)).rejects.toThrow('Transcription cancelled');
    expect(attempts()).toBe(0);
  });

  it('logs a slow success', async () => {
    const { b } = await withAttempts([
      async () => {
        await new Promise((r) => setTimeout(r, 3500));
        return answer({ transcript: 'late' });
      },
    ]);
    const result = b.transcribe.backendTranscribeRich(wav());
    await vi.advanceTimersByTimeAsync(3500);
    expect((await result).transcript).toBe('late');
    expect(console.warn).toHaveBeenCalledWith('[stt] slow transcription: 3500ms (attempt 1)');
  });
});
