// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { parseBody } from './body';
import { blockCounts, countWords, minutesOutsideBand, readingTime, withinBand, wordsForBand } from './readingTime';
import type { Block, Lesson, Track } from './types';

const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');

function lessonOf(blocks: Block[], minutes: number, sourcePath = 'curriculum/coding/01-a/01-l.md'): Lesson {
  return { slug: 'coding/a/l', lessonSlug: 'l', title: 'L', summary: 's', sourcePath, minutes, objectives: [], prereqs: [], patterns: [], sources: [], blocks };
}

function trackOf(lessons: Lesson[]): Track[] {
  return [
    {
      track: 'coding',
      slug: 'coding',
      title: 'C',
      summary: 's',
      tagline: '',
      sourcePath: 'curriculum/coding/_track.md',
      modules: [{ slug: 'a', title: 'A', summary: 's', sourcePath: 'm', lessons }],
    },
  ];
}

describe('reading time', () => {
  it.each([
    ['plain words', 'one two  three\nfour', 4],
    ['markup and numbers count, rules and dashes do not', '| a | b |\n|---|---|\n- **bold** 3.5% — x', 5],
    ['an empty text', '  \n ', 0],
    ['non-Latin letters', 'größer naïve 数据', 3],
  ])('counts %s', (_case, text, n) => {
    expect(countWords(text)).toBe(n);
  });

  it('reads prose at 200 words a minute, with two minutes a cell and one a diagram', () => {
    const body = [
      words(300),
      '### Step 1: Two words',
      '::: pitfall',
      words(98),
      ':::',
      '```js run',
      'const never = "counted as words";',
      '```',
      '```py run alt',
      'print(1)',
      '```',
      '```output',
      '1',
      '```',
      '::: viz stack',
      'ops: push 1, pop',
      ':::',
    ].join('\n');
    const { blocks, problems } = parseBody(body, 'l.md');
    expect(problems).toEqual([]);
    // 300 + 2 (the step title) + 98 words; one cell with two tabs; one diagram.
    expect(readingTime(blocks)).toEqual({ words: 400, cells: 1, diagrams: 1, minutes: 2 + 2 + 1 });
    expect(blockCounts([lessonOf(blocks, 5)])).toEqual({ markdown: 1, callout: 1, step: 1, code: 1, video: 0, viz: 1 });
  });

  it.each([
    [20, 16, true],
    [20, 15.9, false],
    [20, 80 / 3, true],
    [20, 26.7, false],
    [0, 0, true],
  ])('holds %i stated minutes against %f honest ones: %s', (stated, honest, ok) => {
    expect(withinBand(stated, honest)).toBe(ok);
  });

  it('says which lessons fall outside the band, and how many words would fit', () => {
    const cell: Block = { type: 'code', lang: 'javascript', run: true, code: 'x', alts: [] };
    const short = lessonOf([{ type: 'markdown', text: words(400) }, cell], 20, 'curriculum/coding/01-a/02-short.md');
    const fits = lessonOf([{ type: 'markdown', text: words(3200) }, cell], 20);
    // 20 minutes with one cell: the honest time may lie between 16 and 26.67 minutes.
    expect(wordsForBand(20, 1, 0)).toEqual({ min: 2800, max: 4933 });
    expect(minutesOutsideBand(trackOf([fits, short]))).toEqual([
      'curriculum/coding/01-a/02-short.md: states 20 min but reads in 4.0 (400 words, 1 cell(s), 0 diagram(s)); 2800–4933 words of prose would fit',
    ]);
    expect(minutesOutsideBand(trackOf([fits]))).toEqual([]);
  });
});
