// The review of a conversation against the local server in test mode: generated once by itself,
// regenerated with the previous run cancelled, taken from the synced set when it arrives, and a
// long conversation read in sections. The server's scripted chat replies stand in for the model,
// each picked by a text of the request it answers.
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Conversation, Message } from '../../data';
import { setUpLocalServer } from '../../data/testing/localServer';
import { chatReply, chatRequests, openCopilotPage, script, type CopilotPage } from '../../copilot/testing/liveServer';
import type * as Hook from './useScorecard';
import type * as Generate from './generate';

const server = setUpLocalServer();
let page: CopilotPage;

afterEach(() => {
  page?.close();
  vi.restoreAllMocks();
});

const ID = 'sysaudio_conv_1750000000000_rev';

function line(i: number, text: string): Message {
  return { id: `msg_${i}_user`, role: 'user', content: text, timestamp: 1_750_000_000_000 + i, speaker: i % 2 ? 'You' : 'Them', origin: 'transcript' };
}

function conversation(texts: string[], updatedAt = 1_750_000_100_000): Conversation {
  return { id: ID, title: 'Roadmap review', messages: texts.map((t, i) => line(i, t)), createdAt: 1_750_000_000_000, updatedAt };
}

const TALK = conversation([
  'We need to decide on the launch date for the new billing system before the end of the quarter, and I think March is realistic.',
  'I am worried the migration scripts are not ready; the last dry run failed on the legacy accounts and we have not fixed the root cause.',
  'Then let us keep March as the target but add a checkpoint in two weeks to review the dry run results together with finance.',
]);

function meeting(headline: string) {
  return JSON.stringify({
    headline,
    summary: 'They set a March target with a checkpoint.',
    keyPoints: [{ text: 'Launch target is March', evidence: [{ quote: 'I think March is realistic', speaker: 'Them', severity: 'green', note: 'A clear target' }] }],
    actionItems: [{ text: 'Review the dry run', owner: 'Finance' }],
    topics: ['Launch date'],
  });
}

async function open() {
  page = await openCopilotPage(server);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  const { useScorecard } = (await import('./useScorecard')) as typeof Hook;
  return useScorecard;
}

describe('the review of a conversation', () => {
  it('is built once by itself: the kind asked for, then the review, which is stored', async () => {
    const useScorecard = await open();
    await script(server, 'chat', [
      { match: '--- Transcript (line numbers', ...chatReply([meeting('March launch, with a checkpoint')]) },
      chatReply(['{"kind": "meeting", "confidence": 0.9, "reason": "planning"}']),
    ]);
    const hook = renderHook(({ c }) => useScorecard(c), { initialProps: { c: TALK as Conversation | null } });
    expect(hook.result.current.status).toBe('loading');
    await waitFor(() => expect(hook.result.current.status).toBe('ready'), { timeout: 8000 });
    expect(hook.result.current.scorecard).toMatchObject({ kind: 'meeting', headline: 'March launch, with a checkpoint' });
    expect(hook.result.current).toMatchObject({ stale: false, kind: 'meeting', error: null });
    expect(hook.result.current.transcript?.lines).toHaveLength(3);

    const requests = await chatRequests(server);
    expect(requests).toHaveLength(2);
    const [classify, grade] = requests;
    expect(String(grade!.messages.at(-1)!.content)).toMatch(/^Conversation title: Roadmap review\n\n--- Transcript/);
    expect(String(classify!.messages.at(-1)!.content)).toMatch(/^\[1\] Them: We need to decide/);
    expect(classify!.max_tokens).toBe(300);
    expect(grade!.max_tokens).toBe(6000);

    const stored = JSON.parse(localStorage.getItem('conversation_scorecards_v1')!);
    expect(stored[ID]).toMatchObject({ conversationId: ID, fingerprint: `3:${TALK.updatedAt}` });

    // A changed conversation keeps its review, flagged; nothing is generated again.
    hook.rerender({ c: { ...TALK, updatedAt: TALK.updatedAt + 5 } });
    expect(hook.result.current).toMatchObject({ status: 'ready', stale: true });
    hook.rerender({ c: null });
    expect(hook.result.current.status).toBe('idle');
    expect(await chatRequests(server)).toHaveLength(2);
  });

  it('is too short for two lines of fewer than 60 words, and shows the failure of a review', async () => {
    const useScorecard = await open();
    const short = conversation(['Hello there.', 'Hi, how are you?']);
    const hook = renderHook(({ c }) => useScorecard(c), { initialProps: { c: short } });
    expect(hook.result.current.status).toBe('too-short');
    // Built by hand all the same: the server has no model to forward to.
    act(() => hook.result.current.generate('meeting'));
    await waitFor(() => expect(hook.result.current.status).toBe('error'), { timeout: 8000 });
    expect(hook.result.current.error).not.toBe('');
    expect(hook.result.current.error).not.toMatch(/fetchAIResponse/);
    expect(localStorage.getItem('conversation_scorecards_v1')).toBeNull();
  });

  it('cancels a running review when regenerated: its late result never shows', async () => {
    const useScorecard = await open();
    localStorage.setItem(
      'conversation_scorecards_v1',
      JSON.stringify({
        [ID]: {
          conversationId: ID,
          scorecard: { kind: 'meeting', headline: 'Old', summary: '', keyPoints: [], decisions: [], actionItems: [], openQuestions: [], topics: [], moments: [] },
          generatedAt: 1,
          fingerprint: 'x',
        },
      }),
    );
    await script(server, 'chat', [chatReply([meeting('First')], 700), chatReply([meeting('Second')])]);
    const hook = renderHook(() => useScorecard(TALK));
    expect(hook.result.current).toMatchObject({ status: 'ready', stale: true });
    act(() => hook.result.current.generate('meeting'));
    expect(hook.result.current.status).toBe('loading');
    await waitFor(async () => expect(await chatRequests(server)).toHaveLength(1));
    act(() => hook.result.current.generate('meeting'));
    await waitFor(() => expect(hook.result.current.scorecard?.headline).toBe('Second'), { timeout: 8000 });
    await new Promise((r) => setTimeout(r, 1000));
    expect(hook.result.current.scorecard?.headline).toBe('Second');
    expect(JSON.parse(localStorage.getItem('conversation_scorecards_v1')!)[ID].scorecard.headline).toBe('Second');
  });

  it('flags a review stale when the conversation changed while it was built', async () => {
    const useScorecard = await open();
    localStorage.setItem(
      'conversation_scorecards_v1',
      JSON.stringify({
        [ID]: {
          conversationId: ID,
          scorecard: { kind: 'meeting', headline: 'Old', summary: '', keyPoints: [], decisions: [], actionItems: [], openQuestions: [], topics: [], moments: [] },
          generatedAt: 1,
          fingerprint: 'x',
        },
      }),
    );
    await script(server, 'chat', [chatReply([meeting('Built from three lines')], 400)]);
    const hook = renderHook(({ c }) => useScorecard(c), { initialProps: { c: TALK } });
    act(() => hook.result.current.generate('meeting'));
    await waitFor(async () => expect(await chatRequests(server)).toHaveLength(1));
    const later = { ...TALK, messages: [...TALK.messages, line(3, 'One more thing before we go.')], updatedAt: TALK.updatedAt + 9 };
    hook.rerender({ c: later });
    expect(hook.result.current.status).toBe('loading');
    await waitFor(() => expect(hook.result.current.scorecard?.headline).toBe('Built from three lines'), { timeout: 8000 });
    expect(hook.result.current).toMatchObject({ status: 'ready', stale: true });
    expect(JSON.parse(localStorage.getItem('conversation_scorecards_v1')!)[ID].fingerprint).toBe(`3:${TALK.updatedAt}`);
  });

  it('takes a review that arrives from another device while it is not building one', async () => {
    const useScorecard = await open();
    const data = await import('../../data');
    const hook = renderHook(() => useScorecard(conversation(['Hello there.', 'Hi.'])));
    expect(hook.result.current.status).toBe('too-short');
    const record = {
      conversationId: ID,
      scorecard: { kind: 'meeting', headline: 'From the laptop', summary: '', keyPoints: [], decisions: [], actionItems: [], openQuestions: [], topics: [], moments: [] },
      generatedAt: 5,
      fingerprint: `2:${TALK.updatedAt}`,
    };
    localStorage.setItem('conversation_scorecards_v1', JSON.stringify({ [ID]: record }));
    act(() => {
      window.dispatchEvent(new CustomEvent(data.KV_UPDATED_EVENT, { detail: { keys: ['conversation_scorecards_v1'] } }));
    });
    expect(hook.result.current).toMatchObject({ status: 'ready', stale: false, generatedAt: 5 });
    expect(hook.result.current.scorecard?.headline).toBe('From the laptop');
  });
});

describe('a long conversation', () => {
  // 1,000 lines of about 190 characters: five sections of at most 40,000.
  const long = conversation(Array.from({ length: 1000 }, (_, i) => `Point ${i}: ${'we talked through the details of the plan and its risks '.repeat(3)}`));

  async function review(successes: number) {
    await open();
    const { generateScorecard } = (await import('./generate')) as typeof Generate;
    const notes = (i: number) => chatReply([JSON.stringify({ sectionSummary: `Section ${i} went fine.`, keyPoints: [] })]);
    await script(server, 'chat', [
      ...[1, 2, 3, 4, 5].map((i) => ({ match: `This is section ${i} of 5 of the transcript.`, ...(i <= successes ? notes(i) : chatReply(['not json at all'])) })),
      { match: 'This conversation was long', ...chatReply([meeting('Long review')]) },
    ]);
    return generateScorecard({ conversation: long, forceKind: 'meeting' });
  }

  it('fails when fewer than half of five sections gave notes', async () => {
    await expect(review(2)).rejects.toThrow(/^Couldn't read enough of this conversation/);
  });

  it('goes on with three of five, the kept notes numbered in order', async () => {
    const { scorecard } = await review(3);
    expect(scorecard.headline).toBe('Long review');
    const requests = await chatRequests(server);
    expect(requests).toHaveLength(6);
    const grading = String(requests.at(-1)!.messages.at(-1)!.content);
    expect(grading).toContain('--- Section 3 notes ---\n{\n "sectionSummary": "Section 3 went fine."');
    expect(grading).not.toContain('--- Section 4 notes ---');
    for (const r of requests.slice(0, 5)) expect(String(r.messages.at(-1)!.content).length).toBeLessThan(41_000);
  });
});
