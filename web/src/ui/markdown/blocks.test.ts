import type * as StreamdownModule from 'streamdown';
import { parseMarkdownIntoBlocks } from 'streamdown';
import { describe, expect, it, vi } from 'vitest';
import { createBlockParser } from './blocks';

// The renderer's own split, watched for what it is given.
vi.mock('streamdown', async (original) => {
  const actual = await original<typeof StreamdownModule>();
  return { ...actual, parseMarkdownIntoBlocks: vi.fn(actual.parseMarkdownIntoBlocks) };
});

// Each text of a sequence is split by one parser in turn; every split must be the one the whole
// text gives on its own.
function expectSameSplits(texts: string[]) {
  const parse = createBlockParser();
  texts.forEach((text, step) => {
    expect(parse(text), `step ${step}: ${JSON.stringify(text.slice(-40))}`).toEqual(parseMarkdownIntoBlocks(text));
  });
}

// A text as it streams, cut every `every` characters; `closing` is added to every other cut, as
// the markers completed for display come and go with the end.
function streamed(text: string, every: number, closing = ''): string[] {
  const out: string[] = [];
  for (let n = every; n < text.length + every; n += every) {
    const cut = text.slice(0, Math.min(n, text.length));
    out.push((n / every) % 2 === 0 ? cut + closing : cut);
  }
  return out;
}

const MIXED = [
  '## Summary',
  'A paragraph with **bold**, *slanted* and `code`.',
  '- one\n- two',
  '- three after a blank line joins the list',
  '```ts\nconst a = 1;\n\nconst b = 2;\n```',
  '| a | b |\n|---|---|\n| 1 | 2 |',
  '$$\nx^2\n\n+ y\n$$',
  'Inline $$a + b$$ math and $$c',
  'still the same paragraph$$ ends.',
  '<div>\n\nInside HTML\n\n</div>',
  '> a quote\n\n> another',
  '    indented code',
  'Setext heading\n---',
  '1. first\n\n   continued item\n2. second',
  'The end.',
].join('\n\n');

describe('splitting a text into blocks again', () => {
  it.each([
    ['a mixed answer, a few characters at a time', streamed(MIXED, 7)],
    ['a mixed answer, with closing markers that come and go', streamed(MIXED, 11, '**')],
    ['a mixed answer, with a closing fence that comes and goes', streamed(MIXED, 13, '\n```')],
    ['an answer whose footnote arrives late', streamed(`${MIXED}\n\nSee [^1].\n\n[^1]: The note.`, 17)],
    ['an answer whose link definition arrives late', streamed(`${MIXED}\n\nSee [the site][s].\n\n[s]: https://example.com`, 17)],
    ['an answer with Windows line ends', streamed(MIXED.replaceAll('\n', '\r\n'), 19)],
  ])('%s', (_what, texts) => {
    expectSameSplits(texts);
  });

  it('follows texts that change before their end, shrink or are replaced', () => {
    const edited = MIXED.replace('A paragraph', 'One paragraph');
    expectSameSplits([
      MIXED,
      edited,
      edited.slice(0, 200),
      MIXED,
      `${MIXED}\n\nMore.`,
      MIXED.replace('- three after', '\n- three after'),
      'Something else entirely.\n\nWith two blocks.',
      '',
      MIXED,
    ]);
  });

  it('splits again only from the last boundary the texts share', () => {
    const split = vi.mocked(parseMarkdownIntoBlocks);
    const parse = createBlockParser();
    const first = parse(MIXED);
    split.mockClear();
    const grown = parse(`${MIXED} More words.`);
    // Only the last two blocks and the new words were split again.
    const tail = first.slice(-2).join('');
    expect(split.mock.calls).toEqual([[`${tail} More words.`]]);
    expect(grown.slice(0, -2)).toEqual(first.slice(0, -2));
    // The same text again is not split at all.
    split.mockClear();
    expect(parse(`${MIXED} More words.`)).toBe(grown);
    expect(split).not.toHaveBeenCalled();
  });
});
