import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type * as Backend from '../backend';
import type { ChatStreamRequest } from '../backend';
import type { Citation } from '../data';
import { MARKDOWN_FORMATTING_INSTRUCTIONS, PLAIN_STYLE_RULE } from './prompts/texts';
import { RESPONSE_LENGTHS } from './prompts/tables';
import { applyOverrides, resetPromptCatalogue } from './prompts/catalogue';

const chat = vi.hoisted(() => ({
  requests: [] as ChatStreamRequest[],
  pieces: ['Hel', 'lo'] as string[],
  failWith: null as unknown,
}));

vi.mock('../backend', async (importOriginal) => ({
  ...(await importOriginal<typeof Backend>()),
  backendChatStream: async function* (request: ChatStreamRequest) {
    chat.requests.push(request);
    for (const piece of chat.pieces) yield piece;
    if (chat.failWith !== null) throw chat.failWith;
  },
}));

const { AIRequestError, buildEnhancedSystemPrompt, fetchAIResponse, userFacingMessage } = await import('./pipeline');

async function drain(stream: AsyncIterable<string>): Promise<string> {
  let out = '';
  for await (const piece of stream) out += piece;
  return out;
}

function sent() {
  const request = chat.requests.at(-1);
  if (!request) throw new Error('no chat request was made');
  return request;
}

function systemOf(request: ChatStreamRequest): string {
  const first = request.messages[0];
  return first?.role === 'system' ? String(first.content) : '';
}

const SHORT = RESPONSE_LENGTHS.find((l) => l.id === 'short')!.prompt;
const AUTO = RESPONSE_LENGTHS.find((l) => l.id === 'auto')!.prompt;
const citation: Citation = { n: 1, type: 'file', title: 'resume.pdf', snippet: 'Led the team' };

beforeEach(() => {
  chat.requests = [];
  chat.pieces = ['Hel', 'lo'];
  chat.failWith = null;
});
afterEach(() => {
  resetPromptCatalogue();
});

describe('the system prompt', () => {
  it('joins base, context, length, language and formatting rules with single blanks', () => {
    localStorage.setItem('response_settings', JSON.stringify({ responseLength: 'short', language: 'french' }));
    expect(buildEnhancedSystemPrompt('BASE', 'CONTEXT')).toBe(['BASE', 'CONTEXT', SHORT, 'Respond in French (Français).', MARKDOWN_FORMATTING_INSTRUCTIONS].join(' '));
    expect(buildEnhancedSystemPrompt('', '  ', true)).toBe(['Respond in French (Français).', MARKDOWN_FORMATTING_INSTRUCTIONS].join(' '));
  });

  it('uses the defaults without stored settings and the hosted formatting text when there is one', () => {
    applyOverrides({ 'format.markdown': 'HOSTED FORMAT' });
    expect(buildEnhancedSystemPrompt('BASE', '')).toBe(['BASE', AUTO, 'Respond in English.', 'HOSTED FORMAT'].join(' '));
  });
});

describe('fetchAIResponse', () => {
  it('streams the pieces and sends system, history without system entries, and the user turn', async () => {
    const text = await drain(
      fetchAIResponse({
        systemPrompt: 'SYS',
        history: [
          { role: 'system', content: 'old system' },
          { role: 'user', content: 'Q1' },
          { role: 'assistant', content: 'A1' },
        ],
        userMessage: 'Q2',
        maxTokens: 1200,
        task: 'live',
      }),
    );
    expect(text).toBe('Hello');
    const request = sent();
    expect(request.messages.map((m) => m.role)).toEqual(['system', 'user', 'assistant', 'user']);
    expect(request.messages.slice(1)).toEqual([
      { role: 'user', content: 'Q1' },
      { role: 'assistant', content: 'A1' },
      { role: 'user', content: 'Q2' },
    ]);
    expect(request).toMatchObject({ maxTokens: 1200, task: 'live' });
  });

  it('sends a data URL image unchanged and a bare one as a PNG data URL, after the text', async () => {
    await drain(fetchAIResponse({ systemPrompt: '', userMessage: 'What is this?', imagesBase64: ['data:image/jpeg;base64,AAAA', 'iVBORw0'] }));
    const messages = sent().messages;
    // The formatting rules make a system entry even without a prompt of the caller's.
    expect(messages.map((m) => m.role)).toEqual(['system', 'user']);
    expect(messages[1]).toEqual({
      role: 'user',
      content: [
        { type: 'text', text: 'What is this?' },
        { type: 'image_url', image_url: { url: 'data:image/jpeg;base64,AAAA' } },
        { type: 'image_url', image_url: { url: 'data:image/png;base64,iVBORw0' } },
      ],
    });
  });

  it('adds retrieved context after the caller context and hands the citations over first', async () => {
    const retriever = vi.fn(async () => ({ text: 'RETRIEVED', citations: [citation] }));
    const order: string[] = [];
    const stream = fetchAIResponse({
      systemPrompt: 'SYS',
      userMessage: 'my question',
      extraContext: '  TRANSCRIPT  ',
      retrieve: retriever,
      useWeb: true,
      onCitations: (list) => order.push(`citations ${list.length}`),
    });
    for await (const piece of stream) order.push(piece);
    expect(retriever).toHaveBeenCalledWith('my question', { useWeb: true });
    expect(order).toEqual(['citations 1', 'Hel', 'lo']);
    expect(systemOf(sent()).startsWith('SYS TRANSCRIPT\n\nRETRIEVED ')).toBe(true);
  });

  it('leaves the web to the memory settings unless the caller decides', async () => {
    const retriever = vi.fn(async () => ({ text: '', citations: [] }));
    await drain(fetchAIResponse({ systemPrompt: 'SYS', userMessage: 'q', retrieve: retriever }));
    await drain(fetchAIResponse({ systemPrompt: 'SYS', userMessage: 'q', retrieve: retriever, useWeb: false }));
    expect(retriever.mock.calls.map((c) => (c as unknown[])[1])).toEqual([{}, { useWeb: false }]);
  });

  it('goes on without retrieval when it fails, and retrieves only for the request that asks', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await drain(fetchAIResponse({ systemPrompt: 'SYS', userMessage: 'q', retrieve: async () => Promise.reject(new Error('index broken')) }))).toBe('Hello');
    expect(error).toHaveBeenCalledWith('Context retrieval failed:', expect.any(Error));

    const retriever = vi.fn(async () => ({ text: 'RETRIEVED', citations: [] }));
    await drain(fetchAIResponse({ systemPrompt: 'SYS', userMessage: 'asks', retrieve: retriever }));
    await drain(fetchAIResponse({ systemPrompt: 'SYS', userMessage: 'q' }));
    expect(retriever.mock.calls.map((c) => (c as unknown[])[0])).toEqual(['asks']);
    expect(systemOf(sent())).not.toContain('RETRIEVED');
    error.mockRestore();
  });

  it('gives a structured request the plain style rule instead of the response settings, and the grading task', async () => {
    localStorage.setItem('response_settings', JSON.stringify({ responseLength: 'short', language: 'german' }));
    await drain(fetchAIResponse({ systemPrompt: 'GRADE THIS', userMessage: 'answer', extraContext: 'CTX', structured: true }));
    const system = systemOf(sent());
    expect(system).toBe(['GRADE THIS', 'CTX', PLAIN_STYLE_RULE].join('\n\n'));
    expect(system).not.toContain(SHORT);
    expect(system).not.toContain('Respond in');
    expect(sent().task).toBe('grading');
  });

  it('makes no request for an aborted signal', async () => {
    const controller = new AbortController();
    controller.abort();
    expect(await drain(fetchAIResponse({ systemPrompt: 'S', userMessage: 'q', signal: controller.signal }))).toBe('');
    expect(chat.requests).toHaveLength(0);
  });

  it.each([
    ['an error with a message', new Error('Backend chat error 503: no provider'), 'Backend chat error 503: no provider'],
    ['a failure without a message', new Error(''), 'Unknown error'],
  ])('reports %s with its cause, shown to the user without the internal prefix', async (_name, failure, shown) => {
    chat.failWith = failure;
    const error = await drain(fetchAIResponse({ systemPrompt: 'S', userMessage: 'q' })).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(AIRequestError);
    expect((error as Error).message).toBe(`Error in fetchAIResponse: ${shown}`);
    expect(userFacingMessage(error)).toBe(shown);
  });
});
