// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { chunkText, joinChunks } from './chunks';
import { cosineSimilarity, shorten } from './text';

const text = (n: number) => Array.from({ length: n }, (_, i) => String.fromCharCode(97 + (i % 26))).join('');

describe('chunkText', () => {
  it.each([
    ['empty', '', []],
    ['blank', ' \r\n ', []],
    ['one short chunk', 'abc', [[0, 3]]],
    ['exactly one chunk', text(1200), [[0, 1200]]],
    [
      '2500 characters',
      text(2500),
      [
        [0, 1200],
        [1050, 2250],
        [2100, 2500],
      ],
    ],
  ] as const)('%s', (_n, input, spans) => {
    const source = input.replace(/\r\n/g, '\n').trim();
    expect(chunkText(input)).toEqual(spans.map(([a, b]) => source.slice(a, b)));
  });

  it('stops at 200 chunks, about 210,000 characters', () => {
    const chunks = chunkText(text(300_000));
    expect(chunks).toHaveLength(200);
    expect(chunks[199]).toBe(text(300_000).slice(199 * 1050, 199 * 1050 + 1200));
  });

  it('turns CR LF into LF', () => {
    expect(chunkText('a\r\nb')).toEqual(['a\nb']);
  });
});

describe('joinChunks', () => {
  it('gives back the text the chunks were cut from, without the repeated overlaps', () => {
    for (const n of [10, 1200, 1201, 2500, 5000]) {
      const source = `${text(n - 1)}.`;
      expect(joinChunks(chunkText(source))).toBe(source);
    }
  });

  it('keeps unrelated chunks apart by a blank line', () => {
    expect(joinChunks(['first', 'second'])).toBe('first\n\nsecond');
    expect(joinChunks([])).toBe('');
  });
});

describe('shorten and cosineSimilarity', () => {
  it.each([
    ['  a \n\n b\tc  ', 10, 'a b c'],
    ['abcdef', 6, 'abcdef'],
    ['abcdefg', 6, 'abcdef…'],
  ] as const)('shorten(%j, %d)', (input, limit, expected) => {
    expect(shorten(input, limit)).toBe(expected);
  });

  it.each([
    [[1, 0], [1, 0], 1],
    [[1, 0], [0, 1], 0],
    [[1, 2], [-1, -2], -1],
    [[3, 4], [6, 8], 1],
    [[1, 2], [1, 2, 3], 0],
    [[0, 0], [1, 1], 0],
    [[], [], 0],
    [null, [1], 0],
  ] as const)('cosineSimilarity(%j, %j)', (a, b, expected) => {
    expect(cosineSimilarity(a, b)).toBeCloseTo(expected, 12);
  });
});
