import { afterEach, describe, expect, it, vi } from 'vitest';
import { streamOf } from './testing/fakeBackend';
import { loadBackend, signIn } from './testing/loadBackend';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

type Backend = Awaited<ReturnType<typeof loadBackend>>;

async function signedIn() {
  const b = await loadBackend();
  await signIn(b);
  return b;
}

const json = (body: unknown, status = 200, headers: Record<string, string> = {}) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json', ...headers } });

async function drain(it: AsyncIterable<string>): Promise<string[]> {
  const out: string[] = [];
  for await (const piece of it) out.push(piece);
  return out;
}

describe('request bodies', () => {
  it.each<[string, string, (b: Backend) => Promise<unknown>, unknown]>([
    [
      'chat with defaults',
      'chat',
      (b) => drain(b.functions.backendChatStream({ messages: [{ role: 'user', content: 'hi' }] })),
      {
        model: 'openai/gpt-5-nano',
        messages: [{ role: 'user', content: 'hi' }],
      },
    ],
    [
      'chat with every option',
      'chat',
      (b) => drain(b.functions.backendChatStream({ model: 'm', messages: [], maxTokens: 50, task: 'triage' })),
      {
        model: 'm',
        messages: [],
        max_tokens: 50,
        task: 'triage',
      },
    ],
    ['embeddings', 'embeddings', (b) => b.functions.backendEmbed(['a', 'b']), { input: ['a', 'b'], model: 'text-embedding-3-small' }],
    ['web search with defaults', 'websearch', (b) => b.functions.backendWebSearch('rust'), { query: 'rust', limit: 4, scrape: true }],
    [
      'web search with options',
      'websearch',
      (b) => b.functions.backendWebSearch('rust', 2, { scrape: false, excludeDomains: ['x.com'] }),
      {
        query: 'rust',
        limit: 2,
        scrape: false,
        excludeDomains: ['x.com'],
      },
    ],
    [
      'web search drops an empty exclusion list',
      'websearch',
      (b) => b.functions.backendWebSearch('q', 4, { excludeDomains: [] }),
      {
        query: 'q',
        limit: 4,
        scrape: true,
      },
    ],
    [
      'scrape with defaults',
      'firecrawl-scrape',
      (b) => b.functions.backendFirecrawlScrape('https://a.b'),
      {
        url: 'https://a.b',
        tag: 'iq-verify',
        changeTracking: true,
      },
    ],
    [
      'scrape with options',
      'firecrawl-scrape',
      (b) => b.functions.backendFirecrawlScrape('https://a.b', 'iq-check', { changeTracking: false }),
      {
        url: 'https://a.b',
        tag: 'iq-check',
        changeTracking: false,
      },
    ],
    ['speech with defaults', 'tts', (b) => b.functions.backendSpeak('hello'), { text: 'hello', voice: 'nova', format: 'mp3', speed: 1.15 }],
    [
      'speech with options',
      'tts',
      (b) => b.functions.backendSpeak('hi', { voice: 'alloy', format: 'wav', speed: 1 }),
      {
        text: 'hi',
        voice: 'alloy',
        format: 'wav',
        speed: 1,
      },
    ],
    ['sync', 'sync', (b) => b.functions.backendSync({ since: 5, changes: {} }), { since: 5, changes: {} }],
    ['account delete', 'account-delete', (b) => b.functions.backendDeleteAccount(), {}],
    ['live signals', 'stt-intel', (b) => b.functions.backendReadIntelligence('text'), { text: 'text' }],
  ])('%s', async (_name, fn, call, expected) => {
    const b = await signedIn();
    b.fake.functions.set(fn, () => (fn === 'chat' ? new Response(streamOf([])) : json({ data: [] })));
    await call(b);
    const sent = b.fake.calls(`/functions/v1/${fn}`);
    expect(sent).toHaveLength(1);
    expect(JSON.parse(sent[0]!.body as string)).toEqual(expected);
    expect(sent[0]!.via).toBe(fn === 'chat' ? 'page' : 'plugin');
  });
});

describe('error texts when the function answers not ok', () => {
  it.each<[string, string, (b: Backend) => Promise<unknown>, string]>([
    ['chat', 'chat', (b) => drain(b.functions.backendChatStream({ messages: [] })), 'Backend chat error 503: no provider'],
    ['embeddings', 'embeddings', (b) => b.functions.backendEmbed(['a']), 'Backend embeddings error 503: no provider'],
    ['websearch', 'websearch', (b) => b.functions.backendWebSearch('q'), 'Backend websearch error 503: no provider'],
    ['scrape', 'firecrawl-scrape', (b) => b.functions.backendFirecrawlScrape('u'), 'Firecrawl scrape error 503: no provider'],
    ['tts', 'tts', (b) => b.functions.backendSpeak('t'), 'Backend tts error 503: no provider'],
    ['sync', 'sync', (b) => b.functions.backendSync({}), 'Backend sync error 503: no provider'],
    ['account delete', 'account-delete', (b) => b.functions.backendDeleteAccount(), 'Account delete error 503: no provider'],
  ])('%s', async (_name, fn, call, message) => {
    const b = await signedIn();
    b.fake.functions.set(fn, () => new Response('no provider', { status: 503 }));
    await expect(call(b)).rejects.toThrow(message);
  });

  it('reports a chat answer without a body with its status', async () => {
    const b = await signedIn();
    b.fake.functions.set('chat', () => new Response(null, { status: 200 }));
    await expect(drain(b.functions.backendChatStream({ messages: [] }))).rejects.toThrow('Backend chat error 200: ');
  });

  it('gives an empty object from live signals for a failure, a bad reply or no session', async () => {
    const b = await signedIn();
    b.fake.functions.set('stt-intel', () => new Response('down', { status: 500 }));
    expect(await b.functions.backendReadIntelligence('x')).toEqual({});
    b.fake.functions.set('stt-intel', () => new Response('not json'));
    expect(await b.functions.backendReadIntelligence('x')).toEqual({});
    b.fake.functions.set('stt-intel', () => json({ topics: ['a'], sentiment: 'up' }));
    expect(await b.functions.backendReadIntelligence('x')).toEqual({ topics: ['a'], sentiment: 'up' });
    await b.auth.signOut();
    expect(await b.functions.backendReadIntelligence('x')).toEqual({});
  });
});

describe('replies', () => {
  it('streams the chat pieces as they come', async () => {
    const b = await signedIn();
    b.fake.functions.set(
      'chat',
      () => new Response(streamOf(['data: {"choices":[{"delta":{"content":"Hel"}}]}\n', 'data: {"choices":[{"delta":{"content":"lo"}}]}\n', 'data: [DONE]\n'])),
    );
    expect(await drain(b.functions.backendChatStream({ messages: [] }))).toEqual(['Hel', 'lo']);
  });

  it('orders embeddings by index, a missing index counting as 0', async () => {
    const b = await signedIn();
    b.fake.functions.set('embeddings', () => json({ data: [{ index: 2, embedding: [2] }, { embedding: [0] }, { index: 1, embedding: [1] }] }));
    expect(await b.functions.backendEmbed(['a', 'b', 'c'])).toEqual([[0], [1], [2]]);
  });

  it('types the speech blob by the reply, audio/mpeg by default', async () => {
    const b = await signedIn();
    b.fake.functions.set('tts', () => new Response(new Uint8Array([9, 8]), { headers: { 'Content-Type': 'audio/wav' } }));
    const wav = await b.functions.backendSpeak('x');
    expect(wav.type).toBe('audio/wav');
    expect([...new Uint8Array(await wav.arrayBuffer())]).toEqual([9, 8]);
    // A body without a declared type.
    b.fake.functions.set('tts', () => {
      const r = new Response(new Uint8Array([1]));
      r.headers.delete('Content-Type');
      return r;
    });
    expect((await b.functions.backendSpeak('x')).type).toBe('audio/mpeg');
  });
});
