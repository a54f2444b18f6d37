// HTML to markdown for the scraping function, in bounded work: a page nested deeper than
// MAX_DEPTH elements is flattened there (its deeper tags dropped, their text kept) before the
// HTML parser sees it, and again in the parsed tree, so that neither the parser nor the
// converter's walk over the tree pays for the depth. Runs in a worker (htmlworker.js) that the
// server ends when the conversion takes too long or too much memory.
import domino from '@mixmark-io/domino';
import TurndownService from 'turndown';

export const MAX_DEPTH = 64;
// Elements kept of one page; the tags after them are left out, their text kept. A long page
// has a few thousand; the parsed tree and the converter's work grow with the count.
export const MAX_ELEMENTS = 50_000;

const VOID = new Set([
  'area',
  'base',
  'basefont',
  'bgsound',
  'br',
  'col',
  'embed',
  'frame',
  'hr',
  'img',
  'input',
  'keygen',
  'link',
  'meta',
  'param',
  'source',
  'track',
  'wbr',
]);
// Elements whose content is text up to their end tag, never markup.
const RAW_TEXT = new Set(['script', 'style', 'xmp', 'iframe', 'noembed', 'noframes', 'textarea', 'title']);
// Elements that the converter drops with their content.
const DROPPED = ['script', 'style', 'noscript', 'template', 'iframe', 'svg', 'canvas', 'head', 'title', 'form', 'nav'];

// A start tag closes an open element of these names when it meets one near the top of the open
// elements, as HTML's unclosed paragraphs, list items and cells are closed; counted so, a page of
// a thousand `<p>` without `</p>` is one level deep, as the parser will read it.
const BLOCK = [
  'address',
  'article',
  'aside',
  'blockquote',
  'center',
  'details',
  'dialog',
  'dir',
  'div',
  'dl',
  'fieldset',
  'figcaption',
  'figure',
  'footer',
  'form',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'header',
  'hgroup',
  'hr',
  'main',
  'menu',
  'nav',
  'ol',
  'p',
  'pre',
  'section',
  'summary',
  'table',
  'ul',
];
const CLOSES = new Map([
  ...BLOCK.map((name) => [name, new Set(['p'])]),
  ['li', new Set(['li', 'p'])],
  ['dt', new Set(['dt', 'dd', 'p'])],
  ['dd', new Set(['dt', 'dd', 'p'])],
  ['option', new Set(['option'])],
  ['optgroup', new Set(['option', 'optgroup'])],
  ['tr', new Set(['td', 'th', 'tr'])],
  ['td', new Set(['td', 'th'])],
  ['th', new Set(['td', 'th'])],
  ['thead', new Set(['td', 'th', 'tr', 'thead', 'tbody', 'tfoot'])],
  ['tbody', new Set(['td', 'th', 'tr', 'thead', 'tbody', 'tfoot'])],
  ['tfoot', new Set(['td', 'th', 'tr', 'thead', 'tbody', 'tfoot'])],
]);
const PHRASING = new Set([
  'a',
  'abbr',
  'b',
  'big',
  'cite',
  'code',
  'em',
  'font',
  'i',
  'kbd',
  'label',
  'mark',
  'nobr',
  'q',
  's',
  'samp',
  'small',
  'span',
  'strike',
  'strong',
  'sub',
  'sup',
  'time',
  'tt',
  'u',
  'var',
]);
// How far down the open elements that search looks: a constant, so the pass stays linear.
const CLOSE_SEARCH = 6;

const isLetter = (c) => (c >= 97 && c <= 122) || (c >= 65 && c <= 90);
const isNameChar = (c) => isLetter(c) || (c >= 48 && c <= 58) || c === 45 || c === 95; // digits, ':', '-', '_'
const isSpace = (c) => c === 32 || c === 9 || c === 10 || c === 12 || c === 13;

// Where the tag whose name ends at `from` ends (after its `>`), reading quoted attribute values
// whole; the end of the text when it never ends.
function tagEnd(html, from) {
  let i = from;
  const n = html.length;
  while (i < n) {
    const c = html.charCodeAt(i);
    if (c === 62) return i + 1; // '>'
    i++;
    if (c === 61) {
      // '=': a value follows, perhaps quoted
      while (i < n && isSpace(html.charCodeAt(i))) i++;
      const q = html[i];
      if (q === '"' || q === "'") {
        const close = html.indexOf(q, i + 1);
        if (close < 0) return n;
        i = close + 1;
      }
    }
  }
  return n;
}

// The HTML with every element deeper than `maxDepth` open elements left out (its text kept,
// the content of a raw-text element such as a script left out too). One pass over the text;
// end tags pop the open elements to their match, as the parser does.
export function boundNesting(html, { maxDepth = MAX_DEPTH, maxElements = MAX_ELEMENTS } = {}) {
  const lower = html.toLowerCase();
  const out = [];
  const stack = []; // names of the open elements
  let kept = 0; // the first `kept` of them are in the output (always the outer ones)
  const openCount = new Map(); // name -> how many of it are open
  let foreign = 0; // open svg and math elements, where `<x/>` closes itself
  let text = 0; // start of the text not yet copied
  let elements = 0; // start tags kept
  let i = 0;
  const n = html.length;

  const push = (name, keep) => {
    stack.push(name);
    if (keep) kept++;
    openCount.set(name, (openCount.get(name) ?? 0) + 1);
    if (name === 'svg' || name === 'math') foreign++;
  };
  const pop = () => {
    const name = stack.pop();
    if (kept > stack.length) kept = stack.length;
    openCount.set(name, openCount.get(name) - 1);
    if (name === 'svg' || name === 'math') foreign--;
    return name;
  };
  const flush = (to) => {
    if (to > text) out.push(html.slice(text, to));
  };

  while (i < n) {
    const lt = html.indexOf('<', i);
    if (lt < 0) break;
    const next = html[lt + 1];
    if (next === '!' || next === '?') {
      // Comments, doctype, CDATA, processing instructions: copied, never nested.
      const end = lower.startsWith('<!--', lt) ? lower.indexOf('-->', lt + 4) : lower.indexOf('>', lt + 2);
      i = end < 0 ? n : end + (lower.startsWith('<!--', lt) ? 3 : 1);
      continue;
    }
    const closing = next === '/';
    const nameStart = closing ? lt + 2 : lt + 1;
    if (!isLetter(html.charCodeAt(nameStart))) {
      i = lt + 1;
      continue;
    }
    let nameEnd = nameStart;
    while (nameEnd < n && isNameChar(html.charCodeAt(nameEnd))) nameEnd++;
    const name = lower.slice(nameStart, nameEnd);
    const end = tagEnd(html, nameEnd);
    flush(lt);
    text = end;
    i = end;

    if (closing) {
      // One that matches nothing open nests nothing (the parser ignores it, or makes an empty
      // element of a stray `</p>` or `</br>`): it stays as it is.
      if (!openCount.get(name)) {
        out.push(html.slice(lt, end));
        continue;
      }
      const wasKept = stack.lastIndexOf(name, stack.length - 1) < kept;
      while (pop() !== name);
      if (wasKept) out.push(html.slice(lt, end));
      continue;
    }

    const closes = CLOSES.get(name);
    if (closes) {
      // The deepest of the run of such elements (phrasing ones between them too) at the top.
      let at = -1;
      for (let k = stack.length - 1; k >= 0 && k >= stack.length - CLOSE_SEARCH; k--) {
        if (closes.has(stack[k])) at = k;
        else if (!PHRASING.has(stack[k])) break;
      }
      if (at >= 0) while (stack.length > at) pop();
    }
    // Kept while the elements around it are (so the kept ones stay the outer ones).
    const keep = kept === stack.length && stack.length < maxDepth && elements < maxElements;
    if (keep) elements++;
    if (RAW_TEXT.has(name)) {
      const close = lower.indexOf(`</${name}`, end);
      const after = close < 0 ? n : tagEnd(html, close + 2 + name.length);
      if (keep) out.push(html.slice(lt, after));
      text = after;
      i = after;
      continue;
    }
    if (keep) out.push(html.slice(lt, end));
    const selfClosing = html[end - 2] === '/' && foreign > 0;
    if (!VOID.has(name) && !selfClosing) push(name, keep);
  }
  flush(n);
  return out.join('');
}

// Text of a subtree without the content of the elements the converter drops.
function textOf(node) {
  let out = '';
  const todo = [node];
  while (todo.length) {
    const n = todo.pop();
    if (n.nodeType === 3) out += n.data;
    else if (n.nodeType === 1 && DROPPED.includes(n.nodeName.toLowerCase())) continue;
    else for (let c = n.lastChild; c; c = c.previousSibling) todo.push(c);
  }
  return out;
}

// The parsed tree cut at `maxDepth` elements: an element there keeps only its text. The parser
// can nest deeper than the tags say (it reopens formatting elements), so this is the bound the
// converter relies on.
export function flattenDeep(root, maxDepth = MAX_DEPTH) {
  const todo = [[root, 0]];
  while (todo.length) {
    const [node, depth] = todo.pop();
    if (depth >= maxDepth) {
      if (node.firstElementChild) node.textContent = textOf(node);
      continue;
    }
    for (let c = node.firstElementChild; c; c = c.nextElementSibling) todo.push([c, depth + 1]);
  }
}

let turndown = null;
function converter() {
  if (!turndown) {
    turndown = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced', bulletListMarker: '-' });
    turndown.remove(DROPPED);
  }
  return turndown;
}

export function htmlToMarkdown(html) {
  const doc = domino.createDocument(boundNesting(html));
  flattenDeep(doc.documentElement);
  return converter()
    .turndown(doc.documentElement)
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}
