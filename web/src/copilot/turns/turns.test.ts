import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Message } from '../../data';
import { TurnAggregator, endsSentence, joinFragments, type LiveTurn } from './aggregator';
import { isRealTranscription, isSpeakerBleed, looksLikeQuestion, prefilterTurn } from './filters';
import { buildLiveTurnContext, clipLine } from './liveContext';

describe('turn grouping', () => {
  let turns: LiveTurn[];
  let agg: TurnAggregator;
  const T0 = 1_000_000;

  beforeEach(() => {
    vi.useFakeTimers({ now: T0 });
    turns = [];
    agg = new TurnAggregator((t) => turns.push(t));
  });
  afterEach(() => vi.useRealTimers());

  function add(text: string, speaker?: string) {
    agg.add({ text, speaker, at: Date.now() });
  }

  it('makes one turn of fragments 900 ms apart, closed 700 ms after the sentence ends', () => {
    add('so what is your');
    vi.advanceTimersByTime(900);
    add('current role?');
    vi.advanceTimersByTime(699);
    expect(turns).toHaveLength(0);
    expect(agg.pendingText).toBe('so what is your current role?');
    vi.advanceTimersByTime(1);
    expect(turns).toEqual([{ text: 'so what is your current role?', parts: 2, startedAt: T0, endedAt: T0 + 900, reason: 'sentence' }]);
    expect(agg.pending).toBe(false);
  });

  it('waits 1100 ms after a fragment that does not end a sentence', () => {
    add('and then we');
    vi.advanceTimersByTime(1099);
    expect(turns).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(turns[0]).toMatchObject({ text: 'and then we', reason: 'gap' });
  });

  it('keeps a turn open while a fragment is on its way, however long its transcription takes', () => {
    add('so what is your');
    // The next segment was heard 300 ms later; its transcription takes 1.5 s.
    vi.advanceTimersByTime(300);
    agg.hold(true);
    vi.advanceTimersByTime(1500);
    expect(turns).toHaveLength(0);
    add('current role?');
    agg.hold(false);
    vi.advanceTimersByTime(700);
    expect(turns).toEqual([expect.objectContaining({ text: 'so what is your current role?', parts: 2, reason: 'sentence' })]);
  });

  it.each<[string, () => void, number]>([
    // What was on its way was no speech: the pause has been long enough, the turn goes now.
    ['when the hold ends without a fragment', () => agg.hold(false), 1200],
    // A transcription that never ends holds the turn no longer than a turn may last.
    ['at 20 s after its start at the latest', () => vi.advanceTimersByTime(20_000 - 1200), 20_000],
  ])('emits a held turn whose pause ran out %s', (_name, release, at) => {
    add('and then we');
    agg.hold(true);
    vi.advanceTimersByTime(1200);
    expect(turns).toHaveLength(0);
    release();
    expect(turns).toEqual([expect.objectContaining({ text: 'and then we', reason: 'gap' })]);
    expect(Date.now() - T0).toBe(at);
  });

  it('emits the held turn at once when the speaker changes; a fragment without speaker joins', () => {
    add('Hello there', 'A');
    add('and welcome');
    expect(agg.pendingSpeaker).toBe('A');
    add('Thanks', 'B');
    expect(turns).toEqual([expect.objectContaining({ text: 'Hello there and welcome', speaker: 'A', parts: 2, reason: 'speaker-change' })]);
    expect(agg.pendingText).toBe('Thanks');
    expect(agg.pendingSpeaker).toBe('B');
  });

  it('adopts a speaker only while none is held', () => {
    add('first');
    add('second', 'C');
    add('third', 'D');
    expect(turns[0]).toMatchObject({ text: 'first second', speaker: 'C', reason: 'speaker-change' });
  });

  it('caps a turn at 700 characters or 20 s', () => {
    add('a'.repeat(699));
    expect(turns).toHaveLength(0);
    add('b');
    expect(turns[0]).toMatchObject({ reason: 'cap', parts: 2 });
    add('one');
    vi.advanceTimersByTime(1000);
    add('two');
    vi.setSystemTime(Date.now() + 19_000);
    add('three');
    expect(turns[1]).toMatchObject({ text: 'one two three', reason: 'cap' });
  });

  it('flushes, resets without emitting, ignores blanks and everything after dispose', () => {
    add('   ');
    expect(agg.pending).toBe(false);
    add('pending words');
    agg.flush();
    expect(turns[0]).toMatchObject({ text: 'pending words', reason: 'flush' });
    add('dropped');
    agg.reset();
    vi.advanceTimersByTime(5000);
    expect(turns).toHaveLength(1);
    agg.dispose();
    add('after dispose');
    vi.advanceTimersByTime(5000);
    expect(turns).toHaveLength(1);
    expect(agg.pending).toBe(false);
  });

  it('lets the callback start a new turn', () => {
    const seen: LiveTurn[] = [];
    const a: TurnAggregator = new TurnAggregator((t) => {
      seen.push(t);
      if (seen.length === 1) a.add({ text: 'follow-up', at: Date.now() });
    });
    a.add({ text: 'First.', at: Date.now() });
    vi.advanceTimersByTime(700);
    expect(a.pendingText).toBe('follow-up');
    vi.advanceTimersByTime(1100);
    expect(seen.map((t) => t.text)).toEqual(['First.', 'follow-up']);
  });

  it.each([
    [['Hello', 'world'], 'Hello world'],
    [['Well', ', yes', '.'], 'Well, yes.'],
    [['a (', 'b', ')'], 'a (b)'],
    [['state-of-', 'the-art'], 'state-of-the-art'],
    [['"', 'quoted', '"'], '"quoted"'],
    [['  ', ' x ', ''], 'x'],
    [['Is it', '?'], 'Is it?'],
  ])('joins %j as %j', (parts, expected) => {
    expect(joinFragments(parts)).toBe(expected);
  });

  it.each([
    ['Done.', true],
    ['Really?"', true],
    ['(see above.)', true],
    ['Wow!  ', true],
    ['Done.."', true],
    ['3.5', false],
    ['Well.))', false],
  ])('endsSentence(%j) is %s', (text, expected) => {
    expect(endsSentence(text)).toBe(expected);
  });
});

describe('real transcripts', () => {
  it.each<[string, string, boolean]>([
    ['Error budgets matter here', 'en', true],
    ['Warning signs were there early', 'en', true],
    ['Error: model not loaded', 'en', false],
    ['warning : low volume', 'en', false],
    ['STT error while decoding', 'en', false],
    ['[No transcription found]', 'en', false],
    ['   ', 'en', false],
    ['Thank you for watching!', 'en', false],
    ['请不吝点赞 订阅', 'ja', false],
    ['会議の議題について話しましょう', 'en', false],
    ['会議の議題について話しましょう', 'ja', true],
    ['We use Kubernetes (k8s) 会', 'en', true],
    ['Let us talk pricing', 'fr', true],
  ])('%j with language %s -> %s', (text, language, expected) => {
    expect(isRealTranscription(text, language)).toBe(expected);
  });

  it('reads the transcription language from the settings', () => {
    localStorage.setItem('stt_language', 'ja');
    expect(isRealTranscription('会議の議題について話しましょう')).toBe(true);
    localStorage.removeItem('stt_language');
    expect(isRealTranscription('会議の議題について話しましょう')).toBe(false);
  });
});

describe('the turn prefilter', () => {
  it.each<[string, string[], boolean, string]>([
    ['', [], false, 'empty'],
    ['Okay, sounds good', [], false, 'backchannel'],
    ['Mhm. Yeah.', [], false, 'backchannel'],
    ['...', [], false, 'backchannel'],
    ['Okay?', [], true, 'pass'],
    ['yes yes yes yes yes yes', [], true, 'pass'],
    ['Okay so the budget is fixed', [], true, 'pass'],
    ['What is your current role?', ['what is your CURRENT role?'], false, 'duplicate'],
    ['the budget for next quarter', ['So the budget for next quarter is fixed'], false, 'duplicate'],
    ['the budget next', ['So the budget next quarter is fixed'], true, 'pass'],
    ['It’s fine, really it’s fine', [], true, 'pass'],
  ])('%j after %j -> %s', (text, previous, pass, reason) => {
    expect(prefilterTurn(text, { previousTurns: previous })).toEqual({ pass, reason });
  });

  it.each([
    ['Can you walk me through it', true],
    ['so, what about pricing', false],
    ['Tell me about a time you failed', true],
    ['Pricing is fixed?', true],
    ['Explain the rollout', true],
    ['The explanation was long', false],
    ['We are done', false],
  ])('looksLikeQuestion(%j) is %s', (text, expected) => {
    expect(looksLikeQuestion(text)).toBe(expected);
  });
});

describe('speaker bleed', () => {
  const NOW = 2_000_000;
  const heard = (content: string, ageMs: number, extra: Partial<Message> = {}): Message => ({
    id: `m${ageMs}`,
    role: 'user',
    content,
    timestamp: NOW - ageMs,
    speaker: 'Them',
    origin: 'transcript',
    ...extra,
  });
  const THEM = 'We can offer you the senior role starting in March';

  it.each<[string, string, Message[], boolean]>([
    ['a repeat of a line heard 5 s ago', 'we can offer you the senior role', [heard(THEM, 5000)], true],
    ['the same after 13 s', 'we can offer you the senior role', [heard(THEM, 13000)], false],
    ['a three-word line', 'offer the role', [heard(THEM, 1000)], false],
    ['a line of their own', 'I would like to discuss the salary first', [heard(THEM, 1000)], false],
    ['a repeat of the user’s own line', 'we can offer you the senior role', [heard(THEM, 1000, { speaker: 'You' })], false],
    // The user reading the suggested reply aloud is no echo: answers have no speaker.
    [
      'the suggested reply read aloud',
      'I led the migration to Kubernetes last year',
      [{ id: 'a', role: 'assistant', content: 'I led the migration to Kubernetes last year', timestamp: NOW - 2000, origin: 'transcript' }],
      false,
    ],
    ['a typed question', 'what did they say about the salary', [heard('what did they say about the salary', 1000, { origin: 'chat', speaker: undefined })], false],
    ['a line from the future', 'we can offer you the senior role', [heard(THEM, -500)], false],
  ])('%s', (_name, text, messages, expected) => {
    expect(isSpeakerBleed(text, messages, NOW)).toBe(expected);
  });
});

describe('the live turn context', () => {
  const conversationId = 'sysaudio_conv_1_abc';
  const line = (i: number, content: string, speaker = 'Them'): Message => ({
    id: `u${i}`,
    role: 'user',
    content,
    timestamp: i,
    speaker,
    origin: 'transcript',
  });
  const answer = (i: number, content: string, extra: Partial<Message> = {}): Message => ({
    id: `a${i}`,
    role: 'assistant',
    content,
    timestamp: i,
    origin: 'transcript',
    ...extra,
  });

  it('marks the latest turn, drops it from the dialog, and adds both hints', () => {
    const messages = [line(2, 'current role?'), line(1, 'so what is your')];
    const context = buildLiveTurnContext({
      messages,
      conversationId,
      text: 'so what is your current role?',
      speaker: 'Them',
      looksLikeQuestion: true,
      parts: 2,
    });
    expect(context).toBe(
      [
        '--- RECENT DIALOG (context only; oldest first) ---\nThem: so what is your\nThem: current role?\n--- LATEST TURN (judge THIS one) ---\nThem: so what is your current role?\n--- End ---',
        'HINT: the latest turn is phrased like a direct question. Verify it is aimed at the user before using [ANSWER].',
        'HINT: the latest turn was reassembled from 2 speech fragments, so treat it as one complete thought.',
      ].join('\n\n'),
    );

    const single = buildLiveTurnContext({
      messages: [line(1, 'Hi, thanks for joining.')],
      conversationId,
      text: 'Hi,  thanks for joining.',
      speaker: 'Them',
      looksLikeQuestion: false,
      parts: 1,
    });
    expect(single).toBe(
      '--- RECENT DIALOG (context only; oldest first) ---\n(nothing earlier)\n--- LATEST TURN (judge THIS one) ---\nThem: Hi, thanks for joining.\n--- End ---',
    );
    const unnamed = buildLiveTurnContext({ messages: [], conversationId, text: 'Hello', looksLikeQuestion: false, parts: 1 });
    expect(unnamed).toContain('--- LATEST TURN (judge THIS one) ---\nSpeaker: Hello\n');
  });

  it('keeps the last 8 heard lines, clipped, and lists what was already covered', () => {
    const messages: Message[] = [];
    for (let i = 1; i <= 10; i++) messages.push(line(i, `line ${i}`));
    messages.push({ ...line(11, 'typed'), origin: 'chat' });
    messages.push(line(12, `long ${'w '.repeat(200)}`, ' You '));
    messages.push(answer(20, '> **Offer** 10%\nmore', { triageMode: 'answer' }));
    messages.push(answer(21, 'body', { triageMode: 'note', triageTopic: '  Budget  ' }));
    messages.push(answer(22, 'x', { triageMode: 'action', triageTopic: 'Send deck' }));
    messages.push(answer(23, 'y', { triageMode: 'ask', triageTopic: 'Scope' }));
    messages.push(answer(24, 'chat answer', { origin: 'chat' }));
    const context = buildLiveTurnContext({ messages, conversationId, text: 'next', speaker: 'Them', looksLikeQuestion: false, parts: 1 })!;
    const dialog = context.split('--- LATEST TURN')[0]!.split('\n').slice(1, -1);
    expect(dialog).toHaveLength(8);
    expect(dialog[0]).toBe('Them: line 4');
    expect(dialog.at(-1)).toBe(`You: ${clipLine(`long ${'w '.repeat(200)}`)}`);
    expect(dialog.at(-1)!.length).toBe('You: '.length + 320);
    expect(context).toContain(
      '--- ALREADY COVERED (you said these earlier, do NOT say them again; if your best output would restate one, output [SKIP]) ---\n- (answered) Offer** 10%\n- (noted) Budget\n- (flagged as an action) Send deck\n- (asked) Scope\n--- End ---',
    );
  });

  it('offers an answer asked for now neither a skip nor a tag', () => {
    const messages = [line(1, 'Where are you based?'), answer(2, 'In Lisbon.', { triageMode: 'answer', triageTopic: 'Location' })];
    const input = { messages, conversationId, text: 'Where are you based?', speaker: 'Them', looksLikeQuestion: true, parts: 2 };
    const triaged = buildLiveTurnContext(input)!;
    expect(triaged).toContain('[SKIP]');
    const forced = buildLiveTurnContext({ ...input, forced: true })!;
    expect(forced).not.toMatch(/\[(SKIP|ANSWER)|\bskip\b/i);
    expect(forced).toContain('--- ALREADY COVERED (you said these earlier; do not repeat them word for word) ---\n- (answered) Location\n--- End ---');
    expect(forced).toContain('HINT: the user asked for an answer to the latest turn right now. Answer it directly, with no tag in front.');
    expect(forced).toContain('reassembled from 2 speech fragments');
  });

  it('gives nothing without text, answers or hints', () => {
    expect(buildLiveTurnContext({ messages: [], conversationId, text: '   ', looksLikeQuestion: false, parts: 1 })).toBeUndefined();
  });
});
