import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { highlightSegments, queryWords } from './highlight';
import { Highlight } from './Highlight';

const marked = (text: string, query: string) =>
  highlightSegments(text, query)
    .map((s) => (s.match ? `[${s.text}]` : s.text))
    .join('');

describe('Highlight', () => {
  it.each([
    ['  Foo  foo BAR a b  ', ['foo', 'bar']],
    ['x', []],
    ['', []],
  ])('query %j has the words %j', (query, words) => {
    expect(queryWords(query)).toEqual(words);
  });

  it.each([
    ['Price is $5.00 (approx)', '$5.00', 'Price is [$5.00] (approx)'],
    ['a+b=c and a+b', 'a+b', '[a+b]=c and [a+b]'],
    ['call foo() now', 'foo()', 'call [foo()] now'],
    ['[x] and [y]', '[x]', '[[x]] and [y]'],
    ['path\\to\\file', '\\to', 'path[\\to]\\file'],
    ['Hello World', 'world HELLO', '[Hello] [World]'],
    ['category cat', 'cat category', '[category] [cat]'],
    ['nothing here', 'x', 'nothing here'],
    ['', 'word', ''],
    ['a.b', '..', 'a.b'],
  ])('marks %j for %j as %j', (text, query, expected) => {
    expect(marked(text, query)).toBe(expected);
  });

  it('wraps matches in mark elements', () => {
    const { container } = render(<Highlight text="Ask the team" query="team" />);
    expect(container.innerHTML).toBe('Ask the <mark>team</mark>');
  });
});
