import { describe, expect, it } from 'vitest';
import { citationFor, linkifyCitations, type Citation } from './citations';
import { htmlToMd, mdToHtml } from './converters';
import { sanitizeMermaidInMarkdown, sanitizeMermaidSource, subgraphSlug, quoteLabel } from './mermaidRepair';
import { normalizeMath } from './normalizeMath';

describe('normalizeMath', () => {
  it.each([
    ['inline \\(a^2\\) math', 'inline $$a^2$$ math'],
    ['costs $5 and $10', 'costs $5 and $10'],
    ['Area: \\[ \\pi r^2 \\] done', 'Area: \n\n$$\n\\pi r^2\n$$\n\n done'],
    ['So [ \\frac{a}{b} ] it is', 'So \n\n$$\n\\frac{a}{b}\n$$\n\n it is'],
    ['see [see above] and \\(x\\)', 'see [see above] and $$x$$'],
    ['x [a \\le b] y \\(z\\)', 'x \n\n$$\na \\le b\n$$\n\n y $$z$$'],
    ['x [a \\left b] \\sqrt{2}', 'x \n\n$$\na \\left b\n$$\n\n \\sqrt{2}'],
    ['plain [a \\lex b] \\frac', 'plain [a \\lex b] \\frac'],
    ['code `\\(a\\)` and \\(b\\)', 'code `\\(a\\)` and $$b$$'],
    ['```\n\\[ x \\]\n[\\frac{1}{2}]\n```\nthen \\(y\\)', '```\n\\[ x \\]\n[\\frac{1}{2}]\n```\nthen $$y$$'],
    ['no markers [\\alpha]', 'no markers [\\alpha]'],
    ['multi \\[\na\n\\times b\n\\]', 'multi \n\n$$\na\n\\times b\n$$\n\n'],
  ])('%j becomes %j', (input, expected) => {
    expect(normalizeMath(input)).toBe(expected);
  });
});

describe('diagram repair', () => {
  it.each([
    ['quotes a label with a slash', 'flowchart LR\nA[Edge / CDN] --> B[App]', 'flowchart LR\nA["Edge / CDN"] --> B[App]\n'],
    ['keeps a quoted label and a cylinder', 'graph TD\nA["x/y"] --> B[(db: main)]', 'graph TD\nA["x/y"] --> B[(db: main)]\n'],
    ['quotes a decision, not a hexagon', 'graph TD\nA{ok?} --> B{{hex: 1}}', 'graph TD\nA{"ok?"} --> B{{hex: 1}}\n'],
    ['turns inner quotes into single ones', 'graph TD\nA[say "hi", ok] --> B', 'graph TD\nA["say \'hi\', ok"] --> B\n'],
    ['names a subgraph after its title', 'flowchart TD\nsubgraph Edge/CDN\nA --> B\nend', 'flowchart TD\nsubgraph Edge_CDN ["Edge/CDN"]\nA --> B\nend\n'],
    ['keeps a subgraph id and quotes its label', 'flowchart TD\nsubgraph api [API: v2]\nA-->B\nend', 'flowchart TD\nsubgraph api ["API: v2"]\nA-->B\nend\n'],
    ['leaves a plain subgraph id', 'flowchart TD\nsubgraph core\nA-->B\nend', 'flowchart TD\nsubgraph core\nA-->B\nend\n'],
    ['closes open subgraphs', 'flowchart TD\nsubgraph a\nsubgraph b\nsubgraph c\nA-->B\nend', 'flowchart TD\nsubgraph a\nsubgraph b\nsubgraph c\nA-->B\nend\nend\nend\n'],
    ['adds the kind to bare edges', 'A --> B\nB --> A', 'flowchart TD\nA --> B\nB --> A\n'],
    ['drops cut-off lines', 'flowchart TD\nA --> B\nB --> C[Half\nC -->', 'flowchart TD\nA --> B\n'],
    ['drops a lone bracket and a dangling link', 'graph LR\nA --> B\nC[\nB -.', 'graph LR\nA --> B\n'],
    ['takes off fences and line ends', '```mermaid\r\ngraph TD\r\nA-->B\r\n```', 'graph TD\nA-->B\n'],
    ['keeps empty lines', 'sequenceDiagram\n\nA->>B: hi', 'sequenceDiagram\n\nA->>B: hi\n'],
  ])('%s', (_what, input, expected) => {
    expect(sanitizeMermaidSource(input)).toBe(expected);
  });

  it('returns an empty source as it is', () => {
    expect(sanitizeMermaidSource('')).toBe('');
    expect(sanitizeMermaidSource('  \n')).toBe('  \n');
  });

  it.each([
    ['Edge/CDN', 'Edge_CDN'],
    ['"My Group"', 'My_Group'],
    ['123 start', 'n_123_start'],
    ['!!!', 'n_node'],
    ['a'.repeat(50), 'a'.repeat(40)],
  ])('slug of %j is %j', (title, slug) => {
    expect(subgraphSlug(title)).toBe(slug);
  });

  it.each([
    ['', '""'],
    ['  plain  ', 'plain'],
    ['"already"', '"already"'],
    ['a:b', '"a:b"'],
  ])('label %j quotes as %j', (label, quoted) => {
    expect(quoteLabel(label)).toBe(quoted);
  });

  it('repairs every block and closes a streaming one without its cut-off line', () => {
    const text = 'Intro\n```mermaid\nA[x/y] --> B\n```\nMiddle\n```mermaid\ngraph TD\nA --> B\nB -->';
    expect(sanitizeMermaidInMarkdown(text)).toBe('Intro\n```mermaid\nflowchart TD\nA["x/y"] --> B\n```\nMiddle\n```mermaid\ngraph TD\nA --> B\n```');
  });

  it('leaves text without diagrams alone', () => {
    const text = 'A --> B in prose, ```js\nx\n```';
    expect(sanitizeMermaidInMarkdown(text)).toBe(text);
  });
});

describe('citations', () => {
  const cites: Citation[] = [
    { n: 1, type: 'file', title: 'CV' },
    { n: 2, type: 'web', title: 'Site', url: 'https://example.com' },
  ];

  it.each([
    ['See [2].', 'See [[2]](#cite-2).'],
    ['See [3].', 'See [3].'],
    ['See [2](https://x.test) and [1]', 'See [2](https://x.test) and [[1]](#cite-1)'],
    ['[1][2]', '[[1]](#cite-1)[[2]](#cite-2)'],
    ['[1234] [01]', '[1234] [[1]](#cite-1)'],
    // Already a marker: left as it is.
    ['[[2]](#cite-2)', '[[2]](#cite-2)'],
  ])('%j becomes %j', (text, expected) => {
    expect(linkifyCitations(text, cites)).toBe(expected);
  });

  it('changes nothing without citations', () => {
    expect(linkifyCitations('See [1]', [])).toBe('See [1]');
    expect(linkifyCitations('See [1]', null)).toBe('See [1]');
    expect(linkifyCitations('See [0]', [{ n: 0, type: 'web', title: 'zero' }])).toBe('See [0]');
  });

  it.each([
    ['#cite-2', 2],
    ['#user-content-cite-1', 1],
    ['#cite-3', null],
    ['#cite-22', null],
    ['https://x.test/page#cite-1', 1],
    [undefined, null],
  ])('link %j points at %j', (href, n) => {
    expect(citationFor(href, cites)?.n ?? null).toBe(n);
  });
});

describe('converters', () => {
  it.each([
    '# Title\n\nSome **bold** and *italic* text.',
    '## Steps\n\n1.  First\n2.  Second',
    '-   one\n-   two',
    '> quoted',
    '```\nconst x = 1;\n```',
    'A [link](https://example.com) here.',
    '### Small\n\nParagraph one.\n\nParagraph two.',
  ])('round-trips %j', (md) => {
    expect(htmlToMd(mdToHtml(md))).toBe(md);
  });

  it('converts with the expected markers', () => {
    expect(htmlToMd('<h2>T</h2><ul><li>a</li></ul><p><em>e</em> <strong>s</strong></p><pre><code>x</code></pre>')).toBe('## T\n\n-   a\n\n*e* **s**\n\n```\nx\n```');
    expect(htmlToMd('')).toBe('');
    expect(mdToHtml('')).toBe('');
    expect(mdToHtml(null)).toBe('');
  });

  it.each([
    ['<img src=x onerror="alert(1)">', /onerror/],
    ['[x](javascript:alert(1))', /javascript:/],
    ['<iframe src="https://evil.test"></iframe>', /iframe/],
    ['<form action="/x"><input name="a"></form>', /form|input/],
    ['<base href="https://evil.test/">', /base/],
    ['<meta http-equiv="refresh" content="0;url=https://evil.test">', /meta/],
    ['<a href="data:text/html,<script>alert(1)</script>">x</a>', /data:/],
    ['<script>alert(1)</script>', /script/],
    ['<svg><circle onload="alert(1)"/></svg>', /onload/],
    // No frame of any kind: one of the page's own origin could reach the page's bridge.
    ['<iframe srcdoc="<p>x</p>"></iframe>', /iframe|srcdoc/],
    ['<frameset><frame src="https://evil.test/"></frameset>', /frame/],
    ['<object data="https://evil.test/x.html" type="text/html"></object>', /object|evil/],
    ['<embed src="https://evil.test/x.svg">', /embed|evil/],
    ['<svg><foreignObject><iframe src="https://evil.test/"></iframe></foreignObject></svg>', /iframe/],
    ['<math><mtext><iframe src="https://evil.test/"></iframe></mtext></math>', /iframe/],
    ['<template><iframe src="https://evil.test/"></iframe></template>', /iframe/],
  ])('keeps %j out of the editor', (md, forbidden) => {
    expect(mdToHtml(md)).not.toMatch(forbidden);
  });
});
