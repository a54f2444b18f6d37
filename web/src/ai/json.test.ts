// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { extractJsonString, extractJsonStringArray, parseJsonFromLLM, repairTruncatedJson, salvageJsonFields } from './json';

describe('parseJsonFromLLM', () => {
  it.each<[string, unknown]>([
    ['```json\n{"a":1}\n```', { a: 1 }],
    ['```\n[1,2]\n```\n', [1, 2]],
    ['Here: {"a":1} thanks', { a: 1 }],
    ['{"items":["x","y"', { items: ['x', 'y'] }],
    ['Sure! {"score": 4, "feedback": "Clear and', { score: 4, feedback: 'Clear and' }],
    ['{"a": {"b": [1, 2,', { a: { b: [1, 2] } }],
    ['{"text": "a } inside", "n": 2', { text: 'a } inside', n: 2 }],
    ['Result: {"passed": TRUE, "score": 3, oops', { passed: true, score: 3 }],
    // An opened object with nothing in it is closed, and an empty object is a value.
    ['{', {}],
  ])('reads %j', (text, expected) => {
    expect(parseJsonFromLLM(text)).toEqual(expected);
  });

  it.each(['', 'no json here', '0', 'false', 'null', '```json\n```'])('gives null for %j', (text) => {
    expect(parseJsonFromLLM(text)).toBeNull();
  });
});

describe('repairTruncatedJson', () => {
  it.each([
    ['{"a":"unfinished', '{"a":"unfinished"}'],
    ['{"a":[1,2, ', '{"a":[1,2]}'],
    ['{"a":"x\\"y', '{"a":"x\\"y"}'],
    ['{"a":[{"b":1}', '{"a":[{"b":1}]}'],
    // A closer that does not match the innermost opener is left alone.
    ['{"a":[1}', '{"a":[1}]}'],
    ['{"done":true}', '{"done":true}'],
  ])('%j -> %j', (text, expected) => {
    expect(repairTruncatedJson(text)).toBe(expected);
  });
});

describe('field salvage', () => {
  it('finds what a broken grading reply still carries', () => {
    const text = '{"passed": False, "score": -1.5, "feedback": "Good\\nstart", "model_answer": "Use a heap", "strengths": ["clear", "  ", "fast"], "hints": ["a\\"b"';
    expect(salvageJsonFields(text)).toEqual({
      passed: false,
      score: -1.5,
      feedback: 'Good\nstart',
      modelAnswer: 'Use a heap',
      strengths: ['clear', 'fast'],
      hints: ['a"b'],
    });
    expect(salvageJsonFields('{"nothing": 1')).toBeNull();
  });

  it.each<[string, string, string | null]>([
    ['{"k": "a\\tb\\/c\\qd"}', 'k', 'a\tb/cqd'],
    ['{"k": ""}', 'k', ''],
    ['{"k": "cut off', 'k', 'cut off'],
    ['{"k": "   ', 'k', null],
    ['{"k": 12}', 'k', null],
    ['{"other": "x"}', 'k', null],
  ])('extractJsonString(%j, %s) -> %j', (text, key, expected) => {
    expect(extractJsonString(text, key)).toBe(expected);
  });

  it.each<[string, string[] | null]>([
    ['{"k": ["a", "b\\nc"]}', ['a', 'b\nc']],
    ['{"k": ["a", 3, "b"]}', ['a']],
    ['{"k": ["a", "cut', ['a', 'cut']],
    ['{"k": []}', null],
    ['{"k": ["  "]}', null],
  ])('extractJsonStringArray(%j) -> %j', (text, expected) => {
    expect(extractJsonStringArray(text, 'k')).toEqual(expected);
  });
});
