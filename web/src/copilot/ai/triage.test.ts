// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { isUnterminatedTag, readTriage, sanitizeTopic, type TriageResult } from './triage';

const pending: TriageResult = { status: 'pending' };
const resolved = (mode: string, body: string, topic?: string) =>
  topic === undefined ? { status: 'resolved', mode, body } : { status: 'resolved', mode, topic, body };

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
