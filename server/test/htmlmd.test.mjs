// HTML to markdown in bounded work: nesting past the depth bound and elements past the count
// bound lose their tags but keep their text, while ordinary pages (unclosed paragraphs and list
// items included) convert as before.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import TurndownService from 'turndown';
import { MAX_DEPTH, MAX_ELEMENTS, boundNesting, htmlToMarkdown } from '../src/htmlmd.js';

const PAGE = `<!doctype html><html><head><title>Acme</title><style>body{}</style><script>alert(1)</script></head>
<body><nav><a href="/">Home</a></nav><h1>Acme careers</h1><p>We build <strong>rockets</strong>.</p>
<ul><li>Remote</li><li>Equity</li></ul><noscript>enable js</noscript></body></html>`;

// The conversion of the whole text as the converter does it on its own: what a page within the
// bounds must come out as.
function reference(html) {
  const t = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced', bulletListMarker: '-' });
  t.remove(['script', 'style', 'noscript', 'template', 'iframe', 'svg', 'canvas', 'head', 'title', 'form', 'nav']);
  return t
    .turndown(html)
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

// How deep the elements of an HTML text nest, counted on the tags as written.
function depthOf(html) {
  let depth = 0;
  let max = 0;
  for (const m of html.matchAll(/<(\/?)([a-z]+)[^>]*>/g)) {
    if (m[1]) depth--;
    else if (!['br', 'img', 'hr'].includes(m[2])) max = Math.max(max, ++depth);
  }
  return max;
}

describe('bounded nesting', () => {
  test('a page nested far past the bound keeps its text and its shallow structure', () => {
    const deep = 100_000;
    const cases = [
      [`<h1>Title</h1>${'<div>'.repeat(deep)}deep words${'</div>'.repeat(deep)}<p>after</p>`, '# Title\n\ndeep words\n\nafter'],
      [`<p>${'<b><i>'.repeat(deep)}bold${'</i></b>'.repeat(deep)}</p>`, null],
      // Unclosed tags, as a hostile page sends them, and a script and a style down there.
      [`${'<span>'.repeat(deep)}<script>alert("no")</script><style>p{}</style>tail text`, 'tail text'],
      [`${'<blockquote>'.repeat(deep)}quoted`, null],
    ];
    for (const [html, want] of cases) {
      const bounded = boundNesting(html);
      assert.ok(depthOf(bounded) <= MAX_DEPTH, `depth ${depthOf(bounded)}`);
      const md = htmlToMarkdown(html);
      if (want !== null) assert.equal(md, want);
      else assert.match(md.replace(/[*_>\s]/g, ''), /^(bold|quoted)$/);
      assert.doesNotMatch(md, /alert|p\{\}/);
    }
  });

  test('ordinary pages are not cut: unclosed paragraphs, list items and cells close as the parser closes them', () => {
    const cases = [
      ['<p>one<p>two<p>three', 'one\n\ntwo\n\nthree'],
      [`<ul>${'<li>item'.repeat(300)}</ul>`, Array(300).fill('-   item').join('\n')],
      [`<ul><li><p>one${'<li><p>more <b>bold'.repeat(100)}</ul>`, null],
      [`<table>${'<tr><td>a<td>b'.repeat(200)}</table>`, null],
      [`<dl>${'<dt>term<dd>meaning'.repeat(100)}</dl>`, null],
      [`${'<p>para'.repeat(1000)}<h2>End</h2>`, `${Array(1000).fill('para').join('\n\n')}\n\n## End`],
      [`<div>${'<p><b>x<div>block</div>'.repeat(100)}</div>`, null],
      ['<div title="a > b"><a href=\'/x?y>z\'>link</a></div><!-- <div><div> -->', null],
      ['</p>stray</br>ends</div><p>kept', null],
      [`<svg>${'<path/>'.repeat(500)}</svg><p>after svg</p>`, 'after svg'],
      [PAGE, '# Acme careers\n\nWe build **rockets**.\n\n-   Remote\n-   Equity'],
    ];
    for (const [html, want] of cases) {
      assert.equal(boundNesting(html), html, 'within the bounds the page is left as it is');
      const md = htmlToMarkdown(html);
      assert.equal(md, reference(html), html.slice(0, 60));
      if (want !== null) assert.equal(md, want);
    }
  });

  test('elements past the count bound keep their text', () => {
    const html = `${'<p>x</p>'.repeat(MAX_ELEMENTS)}<h2>late</h2><script>hidden()</script>`;
    const bounded = boundNesting(html);
    assert.ok(bounded.endsWith('</p>late'), bounded.slice(-40));
    assert.ok(htmlToMarkdown(html).endsWith('x\n\nlate'));
  });
});
