import { describe, expect, it } from 'vitest';
import { readChatStream } from './eventStream';
import { streamOf } from './testing/fakeBackend';

const data = (content: string) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n`;

async function collect(pieces: Array<string | Uint8Array>, signal?: AbortSignal): Promise<string[]> {
  const out: string[] = [];
  for await (const piece of readChatStream(streamOf(pieces), signal)) out.push(piece);
  return out;
}

describe('readChatStream', () => {
  const euro = new TextEncoder().encode(data('5 €'));
  const cut = euro.indexOf(0xe2) + 1; // inside the three bytes of "€"

  it.each<[string, Array<string | Uint8Array>, string[]]>([
    ['keep-alive comment, blank line, event field, data and the end marker', [': keep-alive\n', '\n', 'event: message\n', data('Hi'), 'data: [DONE]\n'], ['Hi']],
    ['a data line split across two chunks', [data('Hello').slice(0, 12), data('Hello').slice(12)], ['Hello']],
    ['several lines in one chunk, CRLF endings', [data('a').replace('\n', '\r\n') + data('b')], ['a', 'b']],
    ['a character split across chunks', [euro.slice(0, cut), euro.slice(cut)], ['5 €']],
    ['data that is not JSON is skipped', ['data: {not json\n', data('ok')], ['ok']],
    ['empty content, missing choices and empty data', [data(''), 'data: {"choices":[]}\n', 'data:\n', data('x')], ['x']],
    ['no space after the colon', ['data:{"choices":[{"delta":{"content":"tight"}}]}\n'], ['tight']],
    ['an unfinished last line is dropped', [data('kept'), data('lost').trimEnd()], ['kept']],
    ['a body with nothing in it', [], []],
  ])('%s', async (_name, pieces, expected) => {
    expect(await collect(pieces)).toEqual(expected);
  });

  it('yields a split line only after its second chunk arrived', async () => {
    const line = data('late');
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    let sent = 0;
    const body = new ReadableStream<Uint8Array>({
      async pull(controller) {
        if (sent === 0) controller.enqueue(new TextEncoder().encode(line.slice(0, 10)));
        else if (sent === 1) {
          await gate;
          controller.enqueue(new TextEncoder().encode(line.slice(10)));
        } else controller.close();
        sent++;
      },
    });
    const it = readChatStream(body);
    const first = it.next();
    const raced = await Promise.race([first.then(() => 'yielded'), new Promise((r) => setTimeout(() => r('waiting'), 20))]);
    expect(raced).toBe('waiting');
    release();
    expect(await first).toEqual({ value: 'late', done: false });
    expect(await it.next()).toEqual({ value: undefined, done: true });
  });

  it('ends quietly and cancels the body when the signal aborts between reads', async () => {
    const controller = new AbortController();
    let cancelled = false;
    let pulls = 0;
    const body = new ReadableStream<Uint8Array>({
      pull(c) {
        pulls++;
        c.enqueue(new TextEncoder().encode(data(`p${pulls}`)));
      },
      cancel() {
        cancelled = true;
      },
    });
    const got: string[] = [];
    for await (const piece of readChatStream(body, controller.signal)) {
      got.push(piece);
      if (got.length === 2) controller.abort();
    }
    expect(got).toEqual(['p1', 'p2']);
    expect(cancelled).toBe(true);
  });

  it('cancels the body when the consumer stops early', async () => {
    let cancelled = false;
    const body = new ReadableStream<Uint8Array>({
      pull(c) {
        c.enqueue(new TextEncoder().encode(data('again')));
      },
      cancel() {
        cancelled = true;
      },
    });
    for await (const piece of readChatStream(body)) {
      expect(piece).toBe('again');
      break;
    }
    expect(cancelled).toBe(true);
  });

  it('passes on the transport error of a read that fails', async () => {
    let n = 0;
    const body = new ReadableStream<Uint8Array>({
      pull(c) {
        if (n++ === 0) c.enqueue(new TextEncoder().encode(data('first')));
        else c.error(new DOMException('The operation was aborted.', 'AbortError'));
      },
    });
    const got: string[] = [];
    await expect(
      (async () => {
        for await (const piece of readChatStream(body)) got.push(piece);
      })(),
    ).rejects.toThrow('aborted');
    expect(got).toEqual(['first']);
  });
});
