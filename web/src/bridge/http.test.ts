// @vitest-environment node
// Request, Response and Blob as a web view has them (jsdom's Blob is not the one fetch reads).
import { afterEach, describe, expect, it } from 'vitest';
import { httpFetch } from './http';
import { setBridgeHost } from './host';
import { FakePageApi, replyBytes, type CommandHandlers } from './testing/fakePageApi';

// A stand-in for the native plugin: one scripted answer per request, its body in pieces.
interface Script {
  status?: number;
  statusText?: string;
  headers?: Array<[string, string]>;
  url?: string;
  withHead?: string; // bytes that come with the head
  pieces?: string[]; // then these, one per read
  sendError?: string;
  readError?: string; // after the pieces
  holdSend?: boolean; // the head never comes
  holdRead?: boolean; // the reads after the pieces never answer
}

const fakeHttp = (commands: CommandHandlers) => new FakePageApi({ commands }).install();
// Bodies come back as bytes sent apart from the answer's text.
const textBytes = (s: string) => replyBytes(Buffer.from(s, 'utf8'));

function pluginHost(script: Script) {
  const sent: Array<Record<string, unknown>> = [];
  const pieces = [...(script.pieces ?? [])];
  let rid = 0;
  const host = new FakePageApi({
    commands: {
      'plugin:http|fetch': () => ++rid,
      'plugin:http|fetch_send': () => {
        if (script.holdSend) return new Promise(() => {});
        if (script.sendError) throw script.sendError;
        const done = pieces.length === 0 && !script.readError && !script.holdRead;
        return {
          status: script.status ?? 200,
          statusText: script.statusText ?? 'OK',
          url: script.url ?? 'https://backend.test/x',
          headers: script.headers ?? [],
          body: textBytes(script.withHead ?? ''),
          done,
        };
      },
      'plugin:http|fetch_read_body': () => {
        const next = pieces.shift();
        if (next !== undefined) return { data: textBytes(next), done: pieces.length === 0 && !script.readError && !script.holdRead };
        if (script.holdRead) return new Promise(() => {});
        throw script.readError ?? 'no open request with id 1';
      },
      'plugin:http|fetch_cancel': () => null,
    },
  }).install();
  // What the page handed the bridge, before any JSON: a body stays the bytes it was.
  const invoke = host.invoke.bind(host);
  host.invoke = (cmd, args) => {
    if (cmd === 'plugin:http|fetch') sent.push(args ?? {});
    return invoke(cmd, args);
  };
  const commands = () => host.calls.map((c) => c.cmd.replace('plugin:http|', ''));
  return { host, sent, commands };
}

afterEach(() => setBridgeHost(null));

describe('httpFetch', () => {
  it('sends the method, URL, headers and no body for a GET, and reads status, headers and JSON', async () => {
    const { sent, commands } = pluginHost({
      status: 201,
      statusText: 'Created',
      headers: [
        ['Content-Type', 'application/json'],
        ['Set-Cookie', 'a=1'],
      ],
      url: 'https://backend.test/rest/v1/items?select=*',
      withHead: '{"id":7,"name":"caf\u00e9"}',
    });
    const res = await httpFetch('https://backend.test/rest/v1/items?select=*', {
      headers: { apikey: 'k', Authorization: 'Bearer t' },
    });
    expect(res.status).toBe(201);
    expect(res.ok).toBe(true);
    expect(res.statusText).toBe('Created');
    expect(res.url).toBe('https://backend.test/rest/v1/items?select=*');
    expect(res.headers.get('content-type')).toBe('application/json');
    expect(await res.json()).toEqual({ id: 7, name: 'café' });
    expect(sent).toEqual([
      {
        method: 'GET',
        url: 'https://backend.test/rest/v1/items?select=*',
        headers: [
          ['apikey', 'k'],
          ['authorization', 'Bearer t'],
        ],
        body: null,
      },
    ]);
    // A body that came whole with its head needs no read and nothing to cancel.
    expect(commands()).toEqual(['fetch', 'fetch_send']);
  });

  it.each([
    ['a string', '{"a":1}', new TextEncoder().encode('{"a":1}')],
    ['bytes', new Uint8Array([0, 1, 255, 128]), new Uint8Array([0, 1, 255, 128])],
    ['an ArrayBuffer', new Uint8Array([9, 8, 7]).buffer, new Uint8Array([9, 8, 7])],
    ['a Blob', new Blob([new Uint8Array([1, 2, 3])]), new Uint8Array([1, 2, 3])],
  ])('carries %s body as bytes', async (_kind, body, expected) => {
    const { sent } = pluginHost({ withHead: 'ok' });
    await httpFetch('https://backend.test/functions/v1/stt', { method: 'POST', body: body as BodyInit });
    expect(sent[0]?.method).toBe('POST');
    expect(sent[0]?.body).toBeInstanceOf(Uint8Array);
    expect(Array.from(sent[0]?.body as Uint8Array)).toEqual(Array.from(expected));
  });

  it('streams a body that arrives in pieces, a character split between two of them included', async () => {
    const euro = Buffer.from('€');
    const script = () => [Buffer.from('data: one\n'), Buffer.concat([Buffer.from('data: '), euro.subarray(0, 1)]), euro.subarray(1)];
    let parts: Buffer[] = [];
    const host = fakeHttp({
      'plugin:http|fetch': () => {
        parts = script();
        return 1;
      },
      'plugin:http|fetch_send': () => ({ status: 200, statusText: 'OK', url: 'u', headers: [], body: replyBytes(new Uint8Array(0)), done: false }),
      'plugin:http|fetch_read_body': () => {
        const p = parts.shift()!;
        return { data: replyBytes(p), done: parts.length === 0 };
      },
      'plugin:http|fetch_cancel': () => null,
    });
    const res = await httpFetch('https://backend.test/functions/v1/chat', { method: 'POST', body: '{}' });
    const reader = res.body!.getReader();
    const chunks: number[] = [];
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      chunks.push(value.length);
    }
    // One chunk per piece, as the pieces came; the last piece said it was the end.
    expect(chunks).toEqual([10, 7, 2]);
    expect(host.calls.map((c) => c.cmd.replace('plugin:http|', ''))).toEqual(['fetch', 'fetch_send', 'fetch_read_body', 'fetch_read_body', 'fetch_read_body']);

    const again = await httpFetch('https://backend.test/functions/v1/chat', { method: 'POST', body: '{}' });
    expect(await again.text()).toBe('data: one\ndata: €');
  });

  it('gives binary bodies back byte for byte', async () => {
    const bytes = new Uint8Array(70000).map((_, i) => (i * 31) & 255);
    fakeHttp({
      'plugin:http|fetch': () => 1,
      'plugin:http|fetch_send': () => ({
        status: 200,
        statusText: 'OK',
        url: 'u',
        headers: [['Content-Type', 'audio/mpeg']],
        body: replyBytes(bytes.subarray(0, 1000)),
        done: false,
      }),
      'plugin:http|fetch_read_body': () => ({ data: replyBytes(bytes.subarray(1000)), done: true }),
    });
    const res = await httpFetch('https://backend.test/functions/v1/tts', { method: 'POST', body: '{}' });
    expect(new Uint8Array(await res.arrayBuffer())).toEqual(bytes);
  });

  it('rejects a network failure with a TypeError carrying the client text', async () => {
    pluginHost({ sendError: 'error sending request for url (https://backend.test/x)' });
    const err = await httpFetch('https://backend.test/x').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(TypeError);
    expect((err as Error).message).toBe('error sending request for url (https://backend.test/x)');
  });

  it('errors the body when reading it fails midway', async () => {
    pluginHost({ pieces: ['partial'], readError: 'error decoding response body' });
    const res = await httpFetch('https://backend.test/x');
    const err = await res.text().catch((e: unknown) => e);
    expect(err).toBeInstanceOf(TypeError);
    expect((err as Error).message).toBe('error decoding response body');
  });

  it('refuses at once when the signal is already aborted, without any call', async () => {
    const { commands } = pluginHost({});
    const ctl = new AbortController();
    ctl.abort();
    const err = await httpFetch('https://backend.test/x', { signal: ctl.signal }).catch((e: unknown) => e);
    expect((err as DOMException).name).toBe('AbortError');
    expect(commands()).toEqual([]);
  });

  it('aborting while the head is awaited rejects and cancels the request', async () => {
    const { commands } = pluginHost({ holdSend: true });
    const ctl = new AbortController();
    const pending = httpFetch('https://backend.test/x', { signal: ctl.signal });
    await new Promise((r) => setTimeout(r, 5));
    ctl.abort();
    const err = await pending.catch((e: unknown) => e);
    expect((err as DOMException).name).toBe('AbortError');
    expect(commands()).toEqual(['fetch', 'fetch_send', 'fetch_cancel']);
  });

  it('aborting while the body streams errors the reader and cancels the request', async () => {
    const { commands } = pluginHost({ pieces: ['first'], holdRead: true });
    const ctl = new AbortController();
    const res = await httpFetch('https://backend.test/x', { signal: ctl.signal });
    const reader = res.body!.getReader();
    expect(new TextDecoder().decode((await reader.read()).value)).toBe('first');
    const next = reader.read();
    ctl.abort(new DOMException('stop', 'AbortError'));
    const err = await next.catch((e: unknown) => e);
    expect((err as DOMException).message).toBe('stop');
    expect(commands().at(-1)).toBe('fetch_cancel');
  });

  it('cancelling the body cancels the request; a 204 has no body', async () => {
    const { commands } = pluginHost({ pieces: ['a'], holdRead: true });
    const res = await httpFetch('https://backend.test/x');
    await res.body!.cancel();
    expect(commands().at(-1)).toBe('fetch_cancel');

    pluginHost({ status: 204, statusText: 'No Content' });
    const empty = await httpFetch('https://backend.test/y', { method: 'DELETE' });
    expect(empty.status).toBe(204);
    expect(empty.body).toBeNull();
  });
});
