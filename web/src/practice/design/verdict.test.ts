// @vitest-environment node
import { describe, expect, test } from 'vitest';
import { CUT_OFF_FEEDBACK, normalizeVerdict, UNREADABLE_FEEDBACK } from './verdict';

const reply = (o: object) => JSON.stringify(o);

describe('normalizeVerdict', () => {
  test('a full reply is read as given, marks before list items dropped', () => {
    const v = normalizeVerdict(
      '```json\n' +
        reply({
          passed: true,
          score: 4,
          feedback: '  Solid core; add a cache.  ',
          strengths: ['✓ Clear data flow', '✔  - Sharded store', 12, '  '],
          improvements: ['✗ No cache', '→ • No failure story'],
          hints: ['* Think about hot keys'],
          hintDiagrams: ['flowchart LR\n  A --> B'],
          modelAnswer: '### 1. Requirements & scale\n\nMany reads.',
        }) +
        '\n```',
    );
    expect(v).toEqual({
      passed: true,
      score: 4,
      feedback: 'Solid core; add a cache.',
      strengths: ['Clear data flow', 'Sharded store'],
      improvements: ['No cache', 'No failure story'],
      hints: ['Think about hot keys'],
      hintDiagrams: ['flowchart LR\n  A --> B'],
      modelAnswer: '### 1. Requirements & scale\n\nMany reads.',
    });
  });

  test('three hints and one diagram give three diagrams, the missing ones empty', () => {
    const v = normalizeVerdict(reply({ score: 3, hints: ['a', 'b', 'c'], hintDiagrams: ['flowchart TD\n  X --> Y'] }));
    expect(v.hintDiagrams).toEqual(['flowchart TD\n  X --> Y', '', '']);
  });

  test('a hint dropped as empty takes its diagram with it', () => {
    const v = normalizeVerdict(reply({ hints: ['a', ' ', 'c'], hintDiagrams: ['d1', 'd2', 'd3'] }));
    expect(v.hints).toEqual(['a', 'c']);
    expect(v.hintDiagrams).toEqual(['d1', 'd3']);
  });

  test('without hints the improvements are the hints, with no diagrams', () => {
    const v = normalizeVerdict(reply({ improvements: ['Add a queue'], hintDiagrams: ['flowchart LR\n  A --> B'] }));
    expect(v.hints).toEqual(['Add a queue']);
    expect(v.hintDiagrams).toEqual([]);
  });

  test.each([
    [{ score: '4.6' }, 5, true],
    [{ score: 4.4 }, 4, true],
    [{ score: 'abc' }, 3, false],
    [{}, 3, false],
    [{ score: 9 }, 5, true],
    [{ score: -2 }, 1, false],
    [{ score: 5, passed: false }, 5, false],
    [{ score: 1, passed: true }, 1, true],
    [{ score: 4, passed: 'no' }, 4, true],
  ])('%j scores %d, passed %s', (fields, score, passed) => {
    const v = normalizeVerdict(reply({ feedback: 'ok', ...fields }));
    expect(v.score).toBe(score);
    expect(v.passed).toBe(passed);
  });

  test.each([
    ['a grade cut off before its feedback', '{"passed": false, "score": 2, "strengths": ["Clear', CUT_OFF_FEEDBACK],
    ['a grade whose feedback is itself a grade', reply({ score: 2, feedback: '{"score": 2, "feedback": "x"}' }), CUT_OFF_FEEDBACK],
    ['a fenced grade with empty feedback', '```json\n{"score": 3, "feedback": "  "}\n```', CUT_OFF_FEEDBACK],
    ['prose instead of JSON', `I can't grade this. ${'x'.repeat(500)}`, `I can't grade this. ${'x'.repeat(380)}`],
    ['nothing', '   ', UNREADABLE_FEEDBACK],
  ])('the feedback of %s', (_name, raw, feedback) => {
    expect(normalizeVerdict(raw).feedback).toBe(feedback);
  });

  test('a reply cut off inside its feedback keeps what arrived of it and the score', () => {
    const v = normalizeVerdict('{"passed": true, "score": 5, "feedback": "Strong design with a cache and');
    expect(v.score).toBe(5);
    expect(v.passed).toBe(true);
    expect(v.feedback).toBe('Strong design with a cache and');
  });
});
