// What each lane asks the model, and what a finished stream leaves to store.
import { describe, expect, it } from 'vitest';
import { conversationOf, message } from '../testing/engineHost';
import { buildLaneRequest, finalAnswer, type LaneQuestion } from './laneRequest';

const heard = [message('user', 'Tell me about a project you led.', { speaker: 'Interviewer' }), message('user', 'Welcome in.', { speaker: 'Interviewer' })];

function question(q: Partial<LaneQuestion>): LaneQuestion {
  return {
    lane: 'transcript',
    text: 'Tell me about a project you led.',
    speaker: 'Interviewer',
    personaPrompt: 'You are my copilot.',
    messages: heard,
    conversationId: conversationOf(heard).id,
    scenarioKey: null,
    triage: true,
    forced: false,
    responseLength: () => 'short',
    ...q,
  };
}

describe('the request of each lane', () => {
  it('sends a heard turn as "<speaker>: <text>" under triage, without the turn in its history', () => {
    const { options, citations } = buildLaneRequest(question({}));
    expect(options.userMessage).toBe('Interviewer: Tell me about a project you led.');
    expect(options.systemPrompt).toContain('TRIAGE');
    expect(options.history).toHaveLength(1);
    expect(String(options.history![0]!.content)).toContain('Welcome in.');
    expect(options).toMatchObject({ useWeb: false, maxTokens: undefined, skipLengthWrapper: undefined });
    expect(citations).toEqual([]);
  });

  it.each([
    ['an interview turn', { scenarioKey: 'interview_candidate' as const }, 1200, true],
    ['an interview turn answered now', { scenarioKey: 'interview_candidate' as const, forced: true, triage: false }, undefined, undefined],
    ['a meeting turn', { scenarioKey: 'meeting' as const }, undefined, undefined],
  ])('bounds %s to %s tokens', (_name, q, maxTokens, skipLengthWrapper) => {
    expect(buildLaneRequest(question(q)).options).toMatchObject({ maxTokens, skipLengthWrapper });
  });

  it('asks a typed question with the transcript as context and citation, and the web allowed', () => {
    const { options, citations } = buildLaneRequest(question({ lane: 'chat', text: 'What did they ask?', speaker: undefined, triage: false }));
    expect(options.userMessage).toBe('What did they ask?');
    expect(options.systemPrompt).not.toContain('TRIAGE');
    expect(options.useWeb).toBe(true);
    expect(options.extraContext).toContain('Tell me about a project you led.');
    expect(citations).toEqual([expect.objectContaining({ n: -1, type: 'transcript', snippet: '2 lines · Interviewer' })]);
  });
});

describe('what a finished stream leaves to store', () => {
  it.each([
    ['[SKIP]', true, 'skip'],
    ['[NOTE: Scre', true, 'skip'],
    ['  ', true, 'skip'],
    ['[ANSWER: Role]\n  ', true, 'skip'],
    ['[NOTE: Budget] The budget is fixed', true, { body: 'The budget is fixed', triage: { mode: 'note', topic: 'Budget' } }],
    ['Confirm the date.', false, { body: 'Confirm the date.', triage: null }],
    ['[NOTE: Budget] [ANSWER] The budget is fixed', true, { body: 'The budget is fixed', triage: { mode: 'note', topic: 'Budget' } }],
    // An answer without triage is read for tags too: a skip is no answer, a tag is no text.
    ['[SKIP]', false, null],
    ['[ANSWER: Current role]\nI lead the platform team.', false, { body: 'I lead the platform team.', triage: null }],
    ['   ', false, null],
  ])('%j (triage %s) gives %j', (full, triage, expected) => {
    expect(finalAnswer(full, triage)).toEqual(expected);
  });
});
