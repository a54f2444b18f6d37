// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { isUnterminatedTag, readTriage, sanitizeTopic, stripTriageTags, type TriageResult } from './triage';

const pending: TriageResult = { status: 'pending' };
const resolved = (mode: string, body: string, topic?: string) => (topic === undefined ? { status: 'resolved', mode, body } : { status: 'resolved', mode, topic, body });

describe('readTriage', () => {
  it.each<[string, unknown]>([
    // Still deciding.
    ['', pending],
    ['  \n', pending],
    ['[', pending],
    ['[ANS', pending],
    ['[ANSWER', pending],
    ['[ANSWER: pricing', pending],
    ['[NEXT S', pending],
    ['[SKI', pending],
    ['Sk', pending],
    ['S', pending],
    ['ski.', pending],
    // Each tag.
    ['[ANSWER: pricing] Offer 10%', resolved('answer', 'Offer 10%', 'pricing')],
    ['[NOTE: Budget] The budget is fixed', resolved('note', 'The budget is fixed', 'Budget')],
    ['[ACTION: Send the deck]\n- Ada sends it by Friday', resolved('action', '- Ada sends it by Friday', 'Send the deck')],
    ['[ASK: Pricing model]\n1. Per seat?', resolved('ask', '1. Per seat?', 'Pricing model')],
    ['[SKIP]', resolved('skip', '')],
    ['  [skip]  ', resolved('skip', '')],
    ['[next step: Book the room] Monday', resolved('action', 'Monday', 'Book the room')],
    ['[Reply] Sure', resolved('answer', 'Sure')],
    ['[NONE]', resolved('skip', '')],
    // Bodies keep their own leading "-": a first bullet, a negative number.
    ['[NOTE: Margins]\n-5% on hardware', resolved('note', '-5% on hardware', 'Margins')],
    ['[NOTE: Margins] - first bullet\n- second', resolved('note', '- first bullet\n- second', 'Margins')],
    ['[ANSWER: Timeline]: We ship in May', resolved('answer', 'We ship in May', 'Timeline')],
    ['[ANSWER: Timeline] — We ship in May', resolved('answer', 'We ship in May', 'Timeline')],
    // A topic that is a tag name is no topic.
    ['[NOTE: ANSWER] text', resolved('note', 'text')],
    ['[NOTE: "  "] text', resolved('note', 'text')],
    // Not a tag: the whole text is the answer.
    ['[Q3 numbers] were strong', resolved('answer', '[Q3 numbers] were strong')],
    ['[Q3 numbers were strong', resolved('answer', '[Q3 numbers were strong')],
    ['Skip.', resolved('skip', '')],
    ['SKIP!', resolved('skip', '')],
    ['Sure, here', resolved('answer', 'Sure, here')],
    ['  Skipping ahead', resolved('answer', 'Skipping ahead')],
  ])('reads %j', (text, expected) => {
    expect(readTriage(text)).toEqual(expected);
  });
});

describe('isUnterminatedTag', () => {
  it.each([
    ['[', true],
    ['[no', true],
    ['[NEXT S', true],
    ['[ ask', true],
    ['[NOTE: half a topic', true],
    ['[QUARTER: x', false],
    ['[Q3 ', false],
  ])('%j -> %s', (text, expected) => {
    expect(isUnterminatedTag(text)).toBe(expected);
  });
});

describe('sanitizeTopic', () => {
  it.each([
    ['  “Pricing   model”.  ', 'Pricing model'],
    ["('Q3 budget');", 'Q3 budget'],
    ['[[ "a" ]] —', 'a'],
    ['Roadmap -', 'Roadmap'],
    ['-5% margin', '-5% margin'],
    ['...', undefined],
    ['note', undefined],
    ['Next Step', undefined],
  ])('%j -> %j', (text, expected) => {
    expect(sanitizeTopic(text)).toBe(expected);
  });

  it('cuts a long topic to 55 characters and an ellipsis', () => {
    const topic = 'x'.repeat(80);
    expect(sanitizeTopic(topic)).toBe(`${'x'.repeat(55)}…`);
    expect(sanitizeTopic('y'.repeat(56))).toBe('y'.repeat(56));
  });
});

describe('stripTriageTags', () => {
  it.each([
    // A skip, in every form a model writes it, is no answer at all.
    ['[SKIP]', ''],
    ['  [skip]\n', ''],
    ['SKIP', ''],
    ['Skip.', ''],
    ['[NONE]', ''],
    // A tag in front of the reply goes, with its topic and separator.
    ['[ANSWER: Current role] I lead the platform team.', 'I lead the platform team.'],
    ['[ANSWER: Current role]\nI lead the platform team.', 'I lead the platform team.'],
    ['[answer]: Sure, Friday works.', 'Sure, Friday works.'],
    ['[NOTE: Budget] — Fixed at 40k', 'Fixed at 40k'],
    // Tags in front of later lines go too; a line that was only a tag goes with it.
    ['[ANSWER: Plan]\n- Ship in May\n\n[NOTE: Risk]\n- The vendor is late', '- Ship in May\n\n- The vendor is late'],
    ['Here is the reply.\n[SKIP]', 'Here is the reply.'],
    ['  [ACTION: Send the deck] Ada, by Friday', '  Ada, by Friday'],
    // What only looks like a tag stays: brackets that name no tag, a first bullet, code.
    ['[Q3 numbers] were strong', '[Q3 numbers] were strong'],
    ['See [1] and [2].', 'See [1] and [2].'],
    ['[fill in: ___] years at Acme', '[fill in: ___] years at Acme'],
    ['[NOTE: Margins]\n-5% on hardware', '-5% on hardware'],
    ['```\n[NOTE: kept] inside code\n```', '```\n[NOTE: kept] inside code\n```'],
    ['Skipping ahead: the demo', 'Skipping ahead: the demo'],
    ['S', 'S'],
  ])('%j -> %j', (text, expected) => {
    expect(stripTriageTags(text)).toBe(expected);
  });

  it.each([
    // While the answer streams, what may still become a tag is held back...
    ['[ANS', ''],
    ['[ANSWER: Current ro', ''],
    ['Sk', ''],
    ['First line\n[NO', 'First line'],
    // ...and what cannot become one is shown as it comes.
    ['[Q3 num', '[Q3 num'],
    ['See [1', 'See [1'],
    ['[ANSWER: Role] I lead', 'I lead'],
    ['Sure', 'Sure'],
  ])('while streaming, %j -> %j', (text, expected) => {
    expect(stripTriageTags(text, { partial: true })).toBe(expected);
  });
});
