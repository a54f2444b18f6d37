import { describe, expect, test } from 'vitest';
import { pullSpeakableChunks, speakableChunksOf, splitLeadChunk } from './chunking';
import { createSpeechFeed } from './speechFeed';

const words = (n: number, word = 'word') => Array.from({ length: n }, () => word).join(' ');

describe('pullSpeakableChunks', () => {
  test.each([
    {
      name: 'a finished sentence and an unfinished one',
      text: 'Tell me about yourself. What brought',
      chunks: ['Tell me about yourself.'],
      rest: ' What brought',
      flushed: ['Tell me about yourself.', 'What brought'],
    },
    {
      name: 'every sentence end, closers kept with their sentence',
      text: 'Really?! "Yes." (Indeed.) Wait… ok',
      chunks: ['Really?!', '"Yes."', '(Indeed.)', 'Wait…'],
      rest: ' ok',
      flushed: ['Really?!', '"Yes."', '(Indeed.)', 'Wait…', 'ok'],
    },
    {
      name: 'a stop inside a number or a word is no boundary',
      text: 'Pi is 3.14 and e.g.the rest',
      chunks: [],
      rest: 'Pi is 3.14 and e.g.the rest',
      flushed: ['Pi is 3.14 and e.g.the rest'],
    },
    {
      name: 'a stop at the very end counts',
      text: 'Done.',
      chunks: ['Done.'],
      rest: '',
      flushed: ['Done.'],
    },
    {
      name: 'an empty line ends a piece without punctuation',
      text: 'A heading\n\nThe body',
      chunks: ['A heading'],
      rest: 'The body',
      flushed: ['A heading', 'The body'],
    },
    { name: 'blank text', text: '  \n ', chunks: [], rest: '  \n ', flushed: [] },
  ])('$name', ({ text, chunks, rest, flushed }) => {
    expect(pullSpeakableChunks(text)).toEqual({ chunks, rest });
    expect(pullSpeakableChunks(text, { flush: true })).toEqual({ chunks: flushed, rest: '' });
  });

  test('a long unpunctuated tail gives up its head at the last blank before 140', () => {
    const tail = `${words(40, 'abcd')}`; // 199 characters, blanks every 5
    expect(tail.length).toBe(199);
    const { chunks, rest } = pullSpeakableChunks(tail);
    expect(chunks).toEqual([tail.slice(0, 139).trim()]);
    expect(chunks[0]!.length).toBeLessThan(140);
    expect(chunks[0]! + rest).toBe(tail);
    // Not yet long enough, or no blank far enough in: left whole.
    expect(pullSpeakableChunks(tail.slice(0, 180)).chunks).toEqual([]);
    const oneBlankEarly = `${'x'.repeat(30)} ${'y'.repeat(170)}`;
    expect(pullSpeakableChunks(oneBlankEarly)).toEqual({ chunks: [], rest: oneBlankEarly });
  });
});

describe('splitLeadChunk', () => {
  test.each([
    {
      name: 'a long first chunk is cut at the last blank at or before 70',
      chunks: [`${'a'.repeat(50)} ${'b'.repeat(19)} ${'c'.repeat(30)}`, 'Next.'],
      expected: [`${'a'.repeat(50)} ${'b'.repeat(19)}`, 'c'.repeat(30), 'Next.'],
    },
    {
      name: 'a blank before 24 is too early: cut at 70',
      chunks: [`${'a'.repeat(10)} ${'b'.repeat(89)}`],
      expected: [`${'a'.repeat(10)} ${'b'.repeat(59)}`, 'b'.repeat(30)],
    },
    { name: 'a short first chunk stays', chunks: ['Short one.', 'x'.repeat(100)], expected: ['Short one.', 'x'.repeat(100)] },
    { name: 'no chunks', chunks: [], expected: [] },
  ])('$name', ({ chunks, expected }) => {
    expect(splitLeadChunk(chunks)).toEqual(expected);
  });

  test('the 100-character chunk with its only blank at 10 is cut at 70', () => {
    const chunk = `${'a'.repeat(10)} ${'b'.repeat(89)}`;
    expect(chunk.length).toBe(100);
    const [head, tail] = splitLeadChunk([chunk]);
    expect(head).toBe(chunk.slice(0, 70));
    expect(tail).toBe(chunk.slice(70));
  });

  test('a known text is cut into its sentences with a short lead', () => {
    const text = `${words(20)}. Second sentence here. Tail`;
    const chunks = speakableChunksOf(text);
    expect(chunks[0]!.length).toBeLessThanOrEqual(70);
    expect(chunks.slice(-2)).toEqual(['Second sentence here.', 'Tail']);
    expect(chunks.join(' ')).toBe(text);
  });
});

describe('createSpeechFeed', () => {
  async function drain(feed: AsyncIterable<string>): Promise<string[]> {
    const out: string[] = [];
    for await (const c of feed) out.push(c);
    return out;
  }

  test('pieces of a stream come out as sentences, the first one cut short, the rest at the end', async () => {
    const feed = createSpeechFeed();
    const lead = `So, ${words(20, 'tell')} me`;
    const spoken = drain(feed);
    for (const piece of [lead.slice(0, 30), lead.slice(30), ' more. Next one', ' here! And the', ' end']) feed.push(piece);
    feed.finish();
    const chunks = await spoken;
    expect(chunks[0]!.length).toBeLessThanOrEqual(70);
    expect(chunks.join(' ')).toBe(`${lead} more. Next one here! And the end`);
    expect(chunks.slice(-2)).toEqual(['Next one here!', 'And the end']);
  });

  test('finishing without flush drops the unfinished rest, and later pieces are ignored', async () => {
    const feed = createSpeechFeed();
    feed.push('One. Two');
    feed.finish({ flush: false });
    feed.push(' three.');
    expect(await drain(feed)).toEqual(['One.']);
  });
});
