// @vitest-environment node
// Researched questions added to the editor's rows: only new ones (whatever their case and
// spacing), blank rows dropped, and never past the limit.
import { describe, expect, it } from 'vitest';
import { appendNewQuestions, type Row } from './editorRows';

const q = (question: string, fields: Partial<Row> = {}): Row => ({ question, ...fields });

describe('adding researched questions', () => {
  it.each([
    {
      name: 'new ones, trimmed, with their details',
      rows: [q('Why us?')],
      found: [q('  How do you prioritise?  ', { category: 'technical' })],
      limit: 5,
      want: ['Why us?', 'How do you prioritise?'],
      added: 1,
    },
    { name: 'none already there, in any case or spacing', rows: [q('Why us?')], found: [q(' why US? '), q('Why us?')], limit: 5, want: ['Why us?'], added: 0 },
    { name: 'each only once', rows: [], found: [q('A?'), q('a?'), q('B?')], limit: 5, want: ['A?', 'B?'], added: 2 },
    { name: 'blank rows dropped on both sides', rows: [q(''), q('A?'), q('  ')], found: [q(' '), q('B?')], limit: 5, want: ['A?', 'B?'], added: 1 },
    { name: 'up to the limit', rows: [q('A?'), q('B?')], found: [q('C?'), q('D?')], limit: 3, want: ['A?', 'B?', 'C?'], added: 1 },
  ])('adds $name', ({ rows, found, limit, want, added }) => {
    const next = appendNewQuestions(rows, found, limit);
    expect(next.rows.map((r) => r.question)).toEqual(want);
    expect(next.added).toBe(added);
  });

  it('keeps a found question’s category and prepared answer', () => {
    const found = q('Design a feed.', { category: 'system_design', modelAnswer: 'Fan out on write.', answerFor: 'Design a feed.' });
    expect(appendNewQuestions([], [found]).rows).toEqual([found]);
  });
});
