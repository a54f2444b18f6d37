// Reading and extending the open conversation's messages (newest first).
import { describe, expect, it } from 'vitest';
import type { Message } from '../../data';
import { conversationOf, message } from '../testing/engineHost';
import { heardTranscript, isAlreadyCommitted, mergeEntities, openedConversation, withAnswer, withoutTurnLines, type StoredAnswer } from './messages';

describe('the newest heard lines', () => {
  const lines = [
    message('user', 'current role?', { speaker: 'Them' }),
    message('user', 'so what is your', { speaker: 'Them' }),
    message('user', 'Hello.', { speaker: 'Them' }),
  ];

  it.each([
    ['the newest line', 'current role?', true],
    ['a turn joined from the newest lines', 'so what is your current role?', true],
    ['an older line alone', 'so what is your', false],
    ['text never heard', 'What is your budget?', false],
    ['nothing', '  ', true],
  ])('%s counts as stored: %s', (_name, text, stored) => {
    expect(isAlreadyCommitted(text, lines)).toBe(stored);
  });

  it('leaves the lines of the turn being answered out of what comes before it, for its speaker only', () => {
    expect(withoutTurnLines('so what is your current role?', 'Them', lines).map((m) => m.content)).toEqual(['Hello.']);
    expect(withoutTurnLines('so what is your current role?', 'You', lines)).toBe(lines);
  });

  it('reads the heard transcript oldest first, with the line shown but not stored, cut to its end', () => {
    const withChat = [message('user', 'A typed question', { origin: 'chat' }), ...lines];
    expect(heardTranscript(withChat, 'Shown line', 1000)).toBe('Hello.\nso what is your\ncurrent role?\nShown line');
    expect(heardTranscript(withChat, 'so what is your current role?', 1000)).toBe('Hello.\nso what is your\ncurrent role?');
    expect(heardTranscript(withChat, '', 12)).toBe('urrent role?');
  });
});

describe('storing an answer', () => {
  const answer = (a: Partial<StoredAnswer>): StoredAnswer => ({
    lane: 'transcript',
    question: 'Is the budget fixed?',
    body: 'Yes, at 40k.',
    citations: [],
    skipUserCommit: false,
    triage: { mode: 'note', topic: 'Budget' },
    ...a,
  });
  const contents = (m: readonly Message[]) => m.map((x) => [x.role, x.origin, x.content]);

  it('puts the question (unless stored already) and the answer in front, one millisecond apart', () => {
    const next = withAnswer(conversationOf([]), answer({ speaker: 'Them' }), 1000)!;
    expect(contents(next.messages)).toEqual([
      ['assistant', 'transcript', 'Yes, at 40k.'],
      ['user', 'transcript', 'Is the budget fixed?'],
    ]);
    expect(next.messages.map((m) => m.timestamp)).toEqual([1001, 1000]);
    expect(next.messages[0]).toMatchObject({ triageMode: 'note', triageTopic: 'Budget' });
    expect(next.messages[1]!.speaker).toBe('Them');
    expect(next).toMatchObject({ updatedAt: 1000, title: 'Is the budget fixed?' });
  });

  it.each([
    ['the heard question was committed', { skipUserCommit: true }, [message('user', 'Is the budget fixed?')], 1],
    ['the same question is the newest', {}, [message('user', 'Is the budget fixed?')], 1],
    ['a chat answer never adds its question here', { lane: 'chat' as const, triage: null }, [message('user', 'Is the budget fixed?', { origin: 'chat' })], 1],
  ])('adds only the answer when %s', (_name, a, messages, added) => {
    const next = withAnswer(conversationOf(messages), answer(a), 1000)!;
    expect(next.messages.length - messages.length).toBe(added);
    expect(next.messages[0]!.role).toBe('assistant');
  });

  it('changes nothing when the transcript lane already holds exactly this pair', () => {
    const pair = [message('assistant', 'Yes, at 40k.'), message('user', 'Is the budget fixed?')];
    expect(withAnswer(conversationOf(pair), answer({}), 1000)).toBeNull();
    expect(withAnswer(conversationOf(pair), answer({ lane: 'chat', triage: null }), 1000)).not.toBeNull();
  });
});

describe('mentions', () => {
  it('keeps values trimmed, distinct regardless of case, the last 40', () => {
    const present = Array.from({ length: 39 }, (_, i) => ({ label: 'n', value: `v${i}` }));
    const merged = mergeEntities(present, [
      { label: 'org', value: ' Acme ' },
      { label: 'org', value: 'ACME' },
      { label: 'x', value: '  ' },
      { label: 'n', value: 'V3' },
      { label: 'person', value: 'Dana' },
    ]);
    expect(merged).toHaveLength(40);
    expect(merged.slice(-2)).toEqual([
      { label: 'org', value: 'Acme' },
      { label: 'person', value: 'Dana' },
    ]);
    expect(merged[0]!.value).toBe('v1');
  });
});

describe('opening a stored conversation', () => {
  it('holds it newest first and shows its newest heard line and transcript answer again', () => {
    const stored = conversationOf([
      message('user', 'First heard', { speaker: 'Them', timestamp: 1 }),
      message('assistant', 'First answer', { timestamp: 2, triageMode: 'ask', triageTopic: 'Scope' }),
      message('user', 'A question', { origin: 'chat', timestamp: 3 }),
      message('assistant', 'Chat answer', { origin: 'chat', timestamp: 4 }),
    ]);
    const opened = openedConversation(stored);
    expect(opened.conversation.messages.map((m) => m.content)).toEqual(['Chat answer', 'A question', 'First answer', 'First heard']);
    expect(opened).toMatchObject({
      lastTranscription: 'First heard',
      lastSpeaker: 'Them',
      lastAIResponse: 'First answer',
      lastTriageMode: 'ask',
      lastTriageTopic: 'Scope',
    });
  });
});
