// The answer lanes with streams the test feeds: which request may show and store its answer,
// what triage shows, and where "Answer now" and a quick action take their question from.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AIRequestOptions } from '../../ai';
import { fakeHost, message } from '../testing/engineHost';
import { AnswerLanes } from './lanes';
import type { StatePatch } from './store';

interface Feed {
  options: AIRequestOptions;
  push(piece: string): void;
  end(): void;
  fail(reason: unknown): void;
}

// A stream per request, fed by the test; `pieces` go out one by one as pushed.
function feeds() {
  const list: Feed[] = [];
  const stream = (options: AIRequestOptions): AsyncIterable<string> => {
    const queue: Array<{ piece?: string; done?: boolean; error?: unknown }> = [];
    let wake: (() => void) | null = null;
    const put = (item: (typeof queue)[number]) => {
      queue.push(item);
      wake?.();
    };
    list.push({ options, push: (piece) => put({ piece }), end: () => put({ done: true }), fail: (error) => put({ error }) });
    return {
      async *[Symbol.asyncIterator]() {
        for (;;) {
          while (queue.length === 0) await new Promise<void>((r) => (wake = r));
          const item = queue.shift()!;
          if (item.error !== undefined) throw item.error;
          if (item.done) return;
          yield item.piece!;
        }
      },
    };
  };
  return { list, stream };
}

function setup(state: StatePatch = { capturing: true }, pending: { text: string; speaker?: string } | null = null) {
  const host = fakeHost(state);
  const { list, stream } = feeds();
  const held = { pending };
  const lanes = new AnswerLanes(
    {
      ...host,
      personaPrompt: () => 'You are my copilot.',
      takePendingTurn: () => {
        const p = held.pending;
        held.pending = null;
        return p;
      },
    },
    { stream, responseLength: () => 'short' },
  );
  const messages = () => host.state().conversation.messages;
  return { host, lanes, feeds: list, held, messages };
}

// Lets the pieces pushed so far reach the lane (and the screen's 100 ms pacing pass).
const drain = () => new Promise((r) => setTimeout(r, 120));

afterEach(() => vi.restoreAllMocks());

describe('the request counters', () => {
  it('let only the newest request of a lane show and store its answer, and leave the other lane alone', async () => {
    const { host, lanes, feeds, messages } = setup();
    const first = lanes.processWithAI('What is the plan?', 'p', [], [], undefined, 'Plan');
    const second = lanes.processWithAI('Who owns it?', 'p', []);
    const heard = lanes.processWithAI('When do we ship?', 'p', [], [], 'Them', undefined, { skipUserCommit: true, forced: true });
    feeds[0]!.push('The old answer');
    feeds[1]!.push('Dana owns it.');
    feeds[2]!.push('On Friday.');
    await drain();
    expect(host.state()).toMatchObject({ chatResponse: 'Dana owns it.', lastAIResponse: 'On Friday.', chatQuestion: 'Who owns it?' });
    feeds.forEach((f) => f.end());
    await Promise.all([first, second, heard]);
    // Both questions were stored when asked; only the current answers are.
    expect(messages().map((m) => [m.role, m.origin, m.content])).toEqual([
      ['assistant', 'transcript', 'On Friday.'],
      ['assistant', 'chat', 'Dana owns it.'],
      ['user', 'chat', 'Who owns it?'],
      ['user', 'chat', 'What is the plan?'],
    ]);
    expect(messages()[3]!.displayLabel).toBe('Plan');
    expect(host.state()).toMatchObject({ isChatProcessing: false, isAIProcessing: false });
  });

  it('silence both lanes at once: what streams on no longer shows nor stores', async () => {
    const { host, lanes, feeds, messages } = setup();
    const chat = lanes.processWithAI('What is the plan?', 'p', []);
    const heard = lanes.processWithAI('When do we ship?', 'p', [], [], 'Them', undefined, { skipUserCommit: true, forced: true });
    lanes.silence();
    feeds.forEach((f) => {
      f.push('Late answer');
      f.end();
    });
    await Promise.all([chat, heard]);
    expect(host.state()).toMatchObject({ chatResponse: '', lastAIResponse: '' });
    expect(messages().filter((m) => m.role === 'assistant')).toEqual([]);
  });
});

describe('triage on the transcript lane', () => {
  it('shows nothing until the tag is read, then the body under its mode and topic, and stores them', async () => {
    const { host, lanes, feeds, messages } = setup();
    const done = lanes.processWithAI('Is the budget fixed?', 'p', [], [], 'Them', undefined, { skipUserCommit: true });
    expect(feeds[0]!.options.systemPrompt).toContain('TRIAGE');
    feeds[0]!.push('[NOTE: Bud');
    await drain();
    expect(host.state()).toMatchObject({ isAIProcessing: true, lastAIResponse: '', lastTriageMode: undefined });
    feeds[0]!.push('get] The budget is fixed');
    await drain();
    expect(host.state()).toMatchObject({ lastAIResponse: 'The budget is fixed', lastTriageMode: 'note', lastTriageTopic: 'Budget' });
    feeds[0]!.end();
    await done;
    expect(messages()).toEqual([
      expect.objectContaining({ role: 'assistant', content: 'The budget is fixed', origin: 'transcript', triageMode: 'note', triageTopic: 'Budget' }),
    ]);
  });

  it.each([
    ['a skip', ['[SKIP]']],
    ['a stream that ends inside its tag', ['[NOTE: Scre']],
  ])('clears the shown answer and stores nothing for %s', async (_name, pieces) => {
    const { host, lanes, feeds, messages } = setup({ capturing: true, lastAIResponse: 'An earlier answer', lastTriageMode: 'answer' });
    const done = lanes.processWithAI('Let me share my screen', 'p', [], [], 'Them', undefined, { skipUserCommit: true });
    pieces.forEach((p) => feeds[0]!.push(p));
    feeds[0]!.end();
    await done;
    expect(host.state()).toMatchObject({ lastAIResponse: '', lastTriageMode: undefined, isAIProcessing: false });
    expect(messages()).toEqual([]);
  });

  it('keeps what a failing stream showed, says why, and stores nothing', async () => {
    const { host, lanes, feeds, messages } = setup();
    const done = lanes.processWithAI('What did the audit find?', 'p', [], [], 'Them', undefined, { skipUserCommit: true });
    feeds[0]!.push('[NOTE: Audit]\nTwo findings: ');
    await drain();
    feeds[0]!.fail(new Error('stream cut'));
    await done;
    expect(host.state()).toMatchObject({ error: 'stream cut', lastAIResponse: 'Two findings: ', lastTriageMode: 'note', isAIProcessing: false });
    expect(messages()).toEqual([]);
  });
});

describe('"Answer now"', () => {
  const older = message('user', 'An older line', { speaker: 'Them', timestamp: 10 });
  const newer = message('user', 'The newest heard line', { speaker: 'Them', timestamp: 20 });
  const conversation = { id: 'sysaudio_conv_test', title: '', createdAt: 0, updatedAt: 1, messages: [older, newer] };

  it.each([
    ['the held turn', { text: 'so the renewal is', speaker: 'Buyer' }, {}, ['so the renewal is', 'Buyer']],
    ['the line shown', null, { lastTranscription: 'Shown line', lastSpeaker: 'Seller' }, ['Shown line', 'Seller']],
    ['the newest heard line by time', null, {}, ['The newest heard line', 'Them']],
  ] as const)('answers %s at once, without triage', async (_name, pending, shown, [text, speaker]) => {
    const { host, lanes, feeds } = setup({ capturing: true, conversation, ...shown }, pending);
    lanes.answerNow();
    expect(host.state()).toMatchObject({ lastTranscription: text, lastSpeaker: speaker, lastTriageMode: 'answer', isAIProcessing: true });
    expect(feeds[0]!.options.userMessage).toBe(`${speaker}: ${text}`);
    expect(feeds[0]!.options.systemPrompt).not.toContain('TRIAGE');
  });

  it('asks nothing while an answer runs, nor when nothing was heard', () => {
    const busy = setup({ capturing: true, conversation, isAIProcessing: true }, { text: 'held', speaker: 'Them' });
    busy.lanes.answerNow();
    expect(busy.feeds).toEqual([]);
    // The held turn stays held.
    expect(busy.held.pending).not.toBeNull();
    const quiet = setup();
    quiet.lanes.answerNow();
    expect(quiet.feeds).toEqual([]);
  });
});

describe('quick actions', () => {
  it('store a line shown but not stored before the question, and a stored one not again', async () => {
    const { host, lanes, feeds, messages } = setup({ capturing: true, lastTranscription: 'Budget is fixed', lastSpeaker: 'Them' });
    const asked = lanes.handleQuickActionClick('Give me a recap', [], 'Recap');
    expect(messages().map((m) => [m.role, m.origin, m.content])).toEqual([
      ['user', 'chat', 'Give me a recap'],
      ['user', 'transcript', 'Budget is fixed'],
    ]);
    // The chat lane cites the transcript and sends it as context.
    expect(host.state().chatCitations).toEqual([expect.objectContaining({ type: 'transcript', snippet: '1 line · Them' })]);
    expect(feeds[0]!.options).toMatchObject({ userMessage: 'Give me a recap', useWeb: true });
    feeds[0]!.push('Recap.');
    feeds[0]!.end();
    await asked;
    const again = lanes.handleQuickActionClick('And the risks?');
    feeds[1]!.end();
    await again;
    expect(
      messages()
        .filter((m) => m.origin === 'transcript')
        .map((m) => m.content),
    ).toEqual(['Budget is fixed']);
  });
});

describe('answers without triage', () => {
  it.each([
    [
      '"Answer now"',
      (lanes: AnswerLanes) => lanes.processWithAI('so the renewal is', 'p', [], [], 'Them', undefined, { forced: true, skipUserCommit: true }),
      'lastAIResponse',
    ],
    ['a typed question', (lanes: AnswerLanes) => lanes.processWithAI('What did they ask?', 'p', []), 'chatResponse'],
  ] as const)('%s never shows a triage tag, while it streams nor after', async (_name, ask, field) => {
    const { host, lanes, feeds, messages } = setup();
    const shown: string[] = [];
    host.store.subscribe(() => shown.push(host.state()[field]));
    const done = ask(lanes);
    feeds[0]!.push('[ANS');
    await drain();
    feeds[0]!.push('WER: Renewal]\n');
    await drain();
    feeds[0]!.push('Confirm the renewal date.');
    feeds[0]!.end();
    await done;
    expect(host.state()[field]).toBe('Confirm the renewal date.');
    expect(shown.filter((t) => t.includes('['))).toEqual([]);
    expect(messages()[0]).toMatchObject({ role: 'assistant', content: 'Confirm the renewal date.' });
  });

  it('a forced answer the model skips all the same shows and stores nothing', async () => {
    const { host, lanes, feeds, messages } = setup();
    const done = lanes.processWithAI('so the renewal is', 'p', [], [], 'Them', undefined, { forced: true, skipUserCommit: true });
    feeds[0]!.push('[SKIP]');
    feeds[0]!.end();
    await done;
    expect(host.state()).toMatchObject({ lastAIResponse: '', isAIProcessing: false });
    expect(messages()).toEqual([]);
  });
});

describe('a chat question that fails', () => {
  it('says why beside the question, not in the panel\'s error, and "Retry" asks it again once', async () => {
    const { host, lanes, feeds, messages } = setup({ capturing: true, error: '' });
    const asked = lanes.handleQuickActionClick('Give me a recap', [], 'Recap');
    feeds[0]!.fail(new Error('Backend chat error 503: no AI provider'));
    await asked;
    expect(host.state()).toMatchObject({ chatError: 'Backend chat error 503: no AI provider', error: '', isChatProcessing: false });
    expect(messages().map((m) => [m.role, m.content])).toEqual([['user', 'Give me a recap']]);

    lanes.retryChat();
    expect(host.state()).toMatchObject({ chatError: '', isChatProcessing: true, chatQuestion: 'Give me a recap' });
    // The question is asked again as it was, under its label, and is not in its own history.
    expect(feeds[1]!.options.userMessage).toBe('Give me a recap');
    expect(JSON.stringify(feeds[1]!.options.history)).not.toContain('Give me a recap');
    feeds[1]!.push('They covered the budget.');
    feeds[1]!.end();
    await vi.waitFor(() => expect(host.state().isChatProcessing).toBe(false));
    expect(messages().map((m) => [m.role, m.content, m.displayLabel])).toEqual([
      ['assistant', 'They covered the budget.', undefined],
      ['user', 'Give me a recap', 'Recap'],
    ]);
    // Nothing is left to retry.
    lanes.retryChat();
    expect(feeds).toHaveLength(2);
  });

  it('is forgotten when another question is asked or the conversation starts over', async () => {
    const { host, lanes, feeds } = setup();
    const first = lanes.processWithAI('First?', 'p', []);
    feeds[0]!.fail(new Error('down'));
    await first;
    const second = lanes.processWithAI('Second?', 'p', []);
    expect(host.state().chatError).toBe('');
    feeds[1]!.push('Answered.');
    feeds[1]!.end();
    await second;
    lanes.retryChat();
    expect(feeds).toHaveLength(2);
    const third = lanes.processWithAI('Third?', 'p', []);
    feeds[2]!.fail(new Error('down again'));
    await third;
    lanes.silence();
    lanes.retryChat();
    expect(feeds).toHaveLength(3);
  });

  it("on the transcript lane stays the panel's error", async () => {
    const { host, lanes, feeds } = setup();
    const done = lanes.processWithAI('Where are you based?', 'p', [], [], 'Them', undefined, { skipUserCommit: true });
    feeds[0]!.fail(new Error('Backend chat error 503: no AI provider'));
    await done;
    expect(host.state()).toMatchObject({ error: 'Backend chat error 503: no AI provider', chatError: '' });
  });
});
