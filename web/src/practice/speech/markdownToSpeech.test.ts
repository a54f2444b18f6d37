import { describe, expect, test } from 'vitest';
import { markdownToSpeech } from './markdownToSpeech';

describe('markdownToSpeech', () => {
  test.each([
    ['a bold word, a plain word and inline code', '**Bold** and `code`', 'Bold and code.'],
    ['a numbered list item', '1. First step', 'First step.'],
    ['a numbered item with a parenthesis', '2) Second step', 'Second step.'],
    ['bullets of each kind', '- one\n* two\n+ three', 'one. two. three.'],
    ['headings up to three blanks in', '   ## Approach\nUse a map', 'Approach. Use a map.'],
    ['a heading ending in a colon keeps it', '### Steps:\n- go', 'Steps: go.'],
    ['quotes and nested quotes', '> quoted\n> > deeper', 'quoted. deeper.'],
    ['a rule between paragraphs', 'Before\n\n---\n\nAfter', 'Before. After.'],
    ['rules of stars and underscores', 'A\n***\nB\n___\nC', 'A. B. C.'],
    ['emphasis of every kind', '***all*** *it* _un_ __dbl__ ___tri___ ~~gone~~', 'all it un dbl tri gone.'],
    ['underscores inside a word stay', 'call snake_case_name now', 'call snake_case_name now.'],
    ['stray markers go', 'a ** b __ c ~~ d * e', 'a b c d e.'],
    ['links and reference links read as their text', 'See [the docs](https://x.y/z) and [this][1].', 'See the docs and this.'],
    ['images are not read', 'Look ![diagram](a.png) here', 'Look here.'],
    ['a table reads row by row', '| Name | Score |\n|---|:---:|\n| Ann | 5 |', 'Name, Score. Ann, 5.'],
    ['backslash escapes are resolved', 'Use \\*stars\\* and 1\\. not a list', 'Use *stars* and 1. not a list.'],
    ['repeated punctuation and blanks before it', 'Wait ... what ?!\n\nReally', 'Wait. what? Really.'],
    ['lines ending in punctuation are left alone', 'Yes,\nand;\nno!', 'Yes, and; no!'],
    ['empty input', '  \n\n ', ''],
  ])('%s', (_name, markdown, speech) => {
    expect(markdownToSpeech(markdown)).toBe(speech);
  });

  test('code blocks are read without their fences, or left out with stripCode', () => {
    const md = 'Here:\n```python\nprint(1)\n```\n~~~\nraw\n~~~\nDone';
    expect(markdownToSpeech(md)).toBe('Here: print(1). raw. Done.');
    expect(markdownToSpeech(md, { stripCode: true })).toBe('Here: Done.');
    // An unclosed block runs to the end.
    expect(markdownToSpeech('Intro\n```js\nlet a = 1;', { stripCode: true })).toBe('Intro.');
  });
});
