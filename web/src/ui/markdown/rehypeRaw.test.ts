import rehypeRaw from 'rehype-raw';
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import remarkRehype from 'remark-rehype';
import { unified } from 'unified';
import { describe, expect, it } from 'vitest';
import { hasRaw, onlyWithRaw } from './rehypeRaw';

// The tree a block becomes, with the HTML step always or only where there is HTML.
async function tree(markdown: string, step: 'always' | 'only with HTML') {
  const processor = unified()
    .use(remarkParse)
    .use(remarkGfm)
    .use(remarkRehype, { allowDangerousHtml: true })
    .use(step === 'always' ? rehypeRaw : (onlyWithRaw(rehypeRaw as never) as never));
  const result = await processor.run(processor.parse(markdown));
  // Compared as shown: where a node came from in the source, the note the HTML parser leaves on
  // the root (not in quirks mode), text split into neighbouring pieces and a checkbox's "not
  // checked" said outright or left out all show the same.
  const shown = JSON.parse(JSON.stringify(result, (key, value: unknown) => (key === 'position' ? undefined : value)));
  if (JSON.stringify(shown.data) === '{"quirksMode":false}') delete shown.data;
  return asShown(shown);
}

interface Node {
  type: string;
  value?: string;
  children?: Node[];
  properties?: Record<string, unknown>;
}

function asShown(node: Node): Node {
  if (node.properties?.checked === false) delete node.properties.checked;
  if (!node.children) return node;
  const children: Node[] = [];
  for (const child of node.children.map(asShown)) {
    const last = children.at(-1);
    if (last?.type === 'text' && child.type === 'text') last.value = `${last.value ?? ''}${child.value ?? ''}`;
    else children.push(child);
  }
  node.children = children;
  return node;
}

describe('the HTML step only where a block holds HTML', () => {
  it.each([
    ['a paragraph', 'Some **bold**, *slanted*, `code` and ~~struck~~ text with a [link](https://example.com "title").'],
    ['entities and escapes', 'Fish &amp; chips &copy; 2026, 3 \\< 4 and a \\* star.'],
    ['a loose list', '- one\n\n- two\n  continued\n\n  more'],
    ['a task list', '- [x] done\n- [ ] open'],
    ['an ordered list from 3', '3. three\n4. four'],
    ['a table', '| a | b |\n|:--|--:|\n| 1 | **2** |\n| x | `y` |'],
    ['a code block', '```ts\nconst a = "<b>";\n```'],
    ['a quote with a heading', '> ## Title\n>\n> text'],
    ['a rule and a hard break', 'one  \ntwo\n\n---'],
    ['an autolink', 'See https://example.com and <mailto:a@b.test>.'],
    ['an image', '![alt text](https://example.com/a.png)'],
  ])('%s comes out the same', async (_what, markdown) => {
    expect(await tree(markdown, 'only with HTML')).toEqual(await tree(markdown, 'always'));
  });

  it.each([
    ['inline HTML', 'Text with <kbd>Ctrl</kbd> in it.', 'kbd'],
    ['an HTML block', '<details>\n<summary>More</summary>\n\nInside\n\n</details>', 'details'],
    ['HTML inside a list item', '- item with <sup>1</sup>', 'sup'],
  ])('%s still becomes elements', async (_what, markdown, tag) => {
    const result = await tree(markdown, 'only with HTML');
    expect(hasRaw(result)).toBe(false);
    expect(JSON.stringify(result)).toContain(`"tagName":"${tag}"`);
    expect(result).toEqual(await tree(markdown, 'always'));
  });
});
