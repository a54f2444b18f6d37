// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import {
  applyMessageMeta,
  buildTranscriptContext,
  formatMessageForHistory,
  isHeardTranscriptMessage,
  mapDbMessage,
  serializeMessageMeta,
  toChatAnalysisHistory,
  toHistoryMessages,
  transcriptCitation,
  withInferredOrigins,
} from './history';
import { generateConversationId, generateMessageId, generateRequestId, isSysaudioConversation } from './ids';
import type { Message } from './types';

const LIVE = 'sysaudio_conv_1700000000000_abc';
const CHAT = 'conv_1700000000000_abc';

function msg(partial: Partial<Message>): Message {
  return { id: 'm', role: 'user', content: '', timestamp: 0, ...partial };
}

describe('message metadata', () => {
  it('stores only present, non-empty fields and reads them back', () => {
    expect(serializeMessageMeta(msg({ speaker: '', origin: undefined, citations: [] }))).toBeNull();
    const text = serializeMessageMeta(
      msg({ speaker: 'Them', origin: 'transcript', citations: [{ n: 1, type: 'web', title: 'T', snippet: 's' }], triageMode: 'ask', triageTopic: '' }),
    );
    expect(JSON.parse(text!)).toEqual({ speaker: 'Them', origin: 'transcript', citations: [{ n: 1, type: 'web', title: 'T', snippet: 's' }], triageMode: 'ask' });
    expect(applyMessageMeta(msg({ id: 'x' }), text)).toMatchObject({ id: 'x', speaker: 'Them', origin: 'transcript', triageMode: 'ask' });
  });

  it.each([['{not json'], ['[1,2]'], ['"text"'], [''], [null]])('leaves the message as it is for meta %j', (meta) => {
    const m = msg({ speaker: 'You' });
    expect(applyMessageMeta(m, meta)).toEqual(m);
  });

  it('maps a row with unreadable attachments and meta to a plain message', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const m = mapDbMessage({ id: 'a', role: 'user', content: 'hi', timestamp: 5, attached_files: '[{', meta: '{' }, CHAT);
    expect(m).toEqual({ id: 'a', role: 'user', content: 'hi', timestamp: 5 });
    expect(error).toHaveBeenCalledWith('Failed to parse JSON:', expect.anything());
    error.mockRestore();
    const files = [{ id: 'f', name: 'a.png', type: 'image/png', base64: 'AA==', size: 1 }];
    expect(mapDbMessage({ id: 'b', role: 'user', content: 'x', timestamp: 6, attached_files: JSON.stringify(files), meta: null }, LIVE)).toEqual({
      id: 'b',
      role: 'user',
      content: 'x',
      timestamp: 6,
      attachedFiles: files,
      origin: 'transcript',
    });
  });
});

describe('origins and heard lines', () => {
  it.each([
    ['user without label', msg({ role: 'user' }), 'transcript'],
    ['user with label', msg({ role: 'user', displayLabel: 'Recap' }), 'chat'],
    ['assistant', msg({ role: 'assistant' }), 'transcript'],
    ['system', msg({ role: 'system' }), undefined],
    ['user with origin', msg({ role: 'user', origin: 'chat' }), 'chat'],
  ])('a live conversation infers the origin of a %s', (_name, m, origin) => {
    expect(withInferredOrigins([m], LIVE)[0]?.origin).toBe(origin);
    expect(withInferredOrigins([m], CHAT)[0]?.origin).toBe(m.origin);
  });

  it.each([
    [msg({ role: 'user' }), LIVE, true],
    [msg({ role: 'user' }), CHAT, false],
    [msg({ role: 'user', displayLabel: 'Fact-check' }), LIVE, false],
    [msg({ role: 'user', origin: 'transcript' }), CHAT, true],
    [msg({ role: 'user', origin: 'chat' }), LIVE, false],
    [msg({ role: 'assistant', origin: 'transcript' }), LIVE, false],
  ])('%j in %s is heard: %s', (m, conv, heard) => {
    expect(isHeardTranscriptMessage(m, conv)).toBe(heard);
  });
});

describe('transcript context and citation', () => {
  const lines = [
    msg({ id: '3', timestamp: 30, content: '  third ', speaker: ' You ', origin: 'transcript' }),
    msg({ id: '1', timestamp: 10, content: 'first', speaker: 'Them', origin: 'transcript' }),
    msg({ id: '2', timestamp: 20, content: 'asked', origin: 'chat' }),
    msg({ id: '4', timestamp: 40, content: '   ', speaker: 'Them', origin: 'transcript' }),
    msg({ id: '5', timestamp: 50, content: 'no speaker', origin: 'transcript' }),
    msg({ id: '6', timestamp: 60, role: 'assistant', content: 'answer', origin: 'transcript' }),
  ];

  it('lists the heard lines in time order between the markers', () => {
    expect(buildTranscriptContext(lines, CHAT)).toBe(
      ['--- Conversation transcript (ground answers in this; attribute speakers) ---', 'Them: first', 'You: third', 'Speaker: no speaker', '--- End transcript ---'].join(
        '\n',
      ),
    );
    expect(buildTranscriptContext([msg({ origin: 'chat', content: 'q' })], CHAT)).toBe('');
  });

  it.each([
    [[msg({ content: 'hello', speaker: 'Them', origin: 'transcript' })], '1 line · Them'],
    [[msg({ content: 'a' }), msg({ content: 'b' }), msg({ content: 'c' })], '3 lines'],
  ])('cites %j as %s', (messages, snippet) => {
    expect(transcriptCitation(messages, LIVE)).toEqual({ n: -1, type: 'transcript', title: 'Conversation transcript', snippet });
  });

  it('gives no citation without heard lines and names speakers once, in order', () => {
    expect(transcriptCitation([msg({ origin: 'chat' })], LIVE)).toBeNull();
    expect(transcriptCitation(lines, CHAT)?.snippet).toBe('4 lines · Them, You');
  });
});

describe('chat history', () => {
  it.each([
    [msg({ role: 'user', origin: 'chat', content: 'Why?', displayLabel: 'Fact-check' }), '[Chat question: Fact-check]\nWhy?'],
    [msg({ role: 'user', origin: 'chat', content: 'Why?', displayLabel: ' Why? ' }), '[Chat question]\nWhy?'],
    [msg({ role: 'user', origin: 'chat', content: 'Why?' }), '[Chat question]\nWhy?'],
    [msg({ role: 'user', content: 'hi', speaker: ' Them ' }), '[Heard | Them]: hi'],
    [msg({ role: 'user', content: 'hi' }), '[Heard]: hi'],
    [msg({ role: 'assistant', origin: 'chat', content: 'plain' }), 'plain'],
    [msg({ role: 'assistant', content: 'x', triageMode: 'note', triageTopic: 'Budget' }), '[Note: Budget]\nx'],
    [msg({ role: 'assistant', content: 'x', triageMode: 'action', triageTopic: '  ' }), '[Action]\nx'],
    [msg({ role: 'assistant', content: 'x', triageMode: 'ask' }), '[Questions to ask]\nx'],
    [msg({ role: 'assistant', content: 'x', triageMode: 'answer' }), '[Suggested reply]\nx'],
    [msg({ role: 'assistant', content: 'x' }), '[Suggested reply]\nx'],
    [msg({ role: 'system', content: 'sys' }), 'sys'],
  ])('formats %j', (m, text) => {
    expect(formatMessageForHistory(m)).toBe(text);
  });

  it('keeps user and assistant messages in time order', () => {
    const out = toHistoryMessages([
      msg({ role: 'assistant', timestamp: 2, content: 'a', origin: 'chat' }),
      msg({ role: 'system', timestamp: 0, content: 's' }),
      msg({ role: 'user', timestamp: 1, content: 'q', origin: 'chat' }),
    ]);
    expect(out).toEqual([
      { role: 'user', content: '[Chat question]\nq' },
      { role: 'assistant', content: 'a' },
    ]);
  });

  it('sends a conversation without origins whole, and otherwise only its chat lane', () => {
    const old = [msg({ role: 'user', timestamp: 1, content: 'q' }), msg({ role: 'assistant', timestamp: 2, content: 'a' })];
    expect(toChatAnalysisHistory(old, CHAT)).toHaveLength(2);
    const mixed = [...old, msg({ role: 'user', timestamp: 3, content: 'typed', origin: 'chat' })];
    expect(toChatAnalysisHistory(mixed, CHAT)).toEqual([{ role: 'user', content: '[Chat question]\ntyped' }]);
  });
});

describe('identifiers', () => {
  it('forms conversation and request ids', () => {
    expect(generateConversationId()).toMatch(/^conv_\d{13}_[0-9a-z]{1,9}$/);
    const live = generateConversationId('sysaudio');
    expect(live).toMatch(/^sysaudio_conv_\d{13}_[0-9a-z]{1,9}$/);
    expect(isSysaudioConversation(live)).toBe(true);
    expect(isSysaudioConversation('conv_1_a')).toBe(false);
    expect(generateRequestId()).toMatch(/^req_\d{13}_[0-9a-z]{1,9}$/);
  });

  it('never repeats a message id within a burst of one millisecond', () => {
    const t = 1_800_000_000_000;
    const users = Array.from({ length: 5 }, () => generateMessageId('user', t));
    expect(users).toEqual([0, 1, 2, 3, 4].map((i) => `msg_${t + i}_user`));
    // The reply to the first line keeps its place right after it: the roles count apart.
    expect(generateMessageId('assistant', t + 1)).toBe(`msg_${t + 1}_assistant`);
    expect(generateMessageId('user', t + 2)).toBe(`msg_${t + 5}_user`);
    expect(generateMessageId('user', t + 100)).toBe(`msg_${t + 100}_user`);
  });
});
