import { describe, expect, test } from 'vitest';
import { SpokenWordFollower } from './wordFollower';

const QUESTION = 'Tell me about a time you failed. What did you learn? Tell me more.';
const word = (f: SpokenWordFollower) => (f.highlight ? QUESTION.slice(f.highlight.start, f.highlight.end) : null);

describe('SpokenWordFollower', () => {
  test('highlights the first word of each phrase, then the word at the share of progress', () => {
    const f = new SpokenWordFollower(QUESTION);
    f.phrase('Tell me about a time you failed.');
    expect(word(f)).toBe('Tell');
    // Seven words: 0.6 of the way is the fifth.
    f.progress(0.6);
    expect(word(f)).toBe('time');
    f.progress(1);
    expect(word(f)).toBe('failed.');
    f.progress(7);
    expect(word(f)).toBe('failed.');
    f.phrase('What did you learn?');
    expect(word(f)).toBe('What');
    // A phrase seen earlier in the text is looked for after the previous match first.
    f.phrase('Tell me more.');
    expect(f.highlight?.start).toBe(QUESTION.lastIndexOf('Tell'));
  });

  test('falls back to the start of the text, and gives nothing for a phrase it cannot find', () => {
    const f = new SpokenWordFollower(QUESTION);
    f.phrase('What did you learn?');
    f.phrase('Tell me about a time you failed.');
    expect(f.highlight?.start).toBe(0);
    expect(f.phrase('Something else entirely.')).toBeNull();
    expect(f.progress(0.5)).toBeNull();
  });

  test('follows a text that grows while it is spoken, and forgets everything on clear', () => {
    const f = new SpokenWordFollower('Tell me');
    expect(f.phrase('Tell me about it.')).toBeNull();
    f.setText('Tell me about it.');
    expect(f.phrase('Tell me about it.')).toEqual({ start: 0, end: 4 });
    f.clear();
    expect(f.highlight).toBeNull();
  });
});
