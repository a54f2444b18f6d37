// A document as the reference panel reads it: short blocks (paragraphs, headings, list items,
// code lines) without inline formatting, its headings as an outline, and the search over them.

export interface DocBlock {
  id: string;
  text: string;
  // 0 for text, 1 to 3 for a heading.
  level: number;
  bullet: boolean;
  // 0 to 2 for list items.
  depth: number;
  sectionId: string | null;
}

const FENCE = /^\s*```/;
const HEADING = /^(#{1,6})\s+(.*)$/;
const RULE = /^\s*(?:(?:-\s*){3,}|(?:\*\s*){3,}|(?:_\s*){3,})$/;
const LIST = /^(\s*)(?:[-*+]|\d+[.)])\s+(.*)$/;

// Images to their alt text, links to their text, emphasis, inline code and strike-through marks
// removed, white space folded.
export function stripInline(text: string): string {
  return text
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/`([^`]*)`/g, '$1')
    .replace(/(\*\*|__)(.+?)\1/g, '$2')
    .replace(/(\*|_)(.+?)\1/g, '$2')
    .replace(/~~(.+?)~~/g, '$1')
    .replace(/\s+/g, ' ')
    .trim();
}

export function parseDocBlocks(text: string): DocBlock[] {
  const blocks: DocBlock[] = [];
  let section: string | null = null;
  let paragraph: string[] = [];
  let code = false;

  const add = (block: Omit<DocBlock, 'id' | 'sectionId'>) => {
    const id = `b${blocks.length}`;
    blocks.push({ id, sectionId: section, ...block });
    return id;
  };
  const flush = () => {
    if (paragraph.length === 0) return;
    const t = stripInline(paragraph.join(' '));
    paragraph = [];
    if (t !== '') add({ text: t, level: 0, bullet: false, depth: 0 });
  };

  for (const line of text.replace(/\r\n?/g, '\n').split('\n')) {
    if (FENCE.test(line)) {
      flush();
      code = !code;
      continue;
    }
    if (code) {
      if (line.trim() !== '') add({ text: line.trim(), level: 0, bullet: false, depth: 0 });
      continue;
    }
    if (line.trim() === '') {
      flush();
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      flush();
      const t = stripInline(heading[2]!);
      if (t !== '') {
        section = add({ text: t, level: Math.min(heading[1]!.length, 3), bullet: false, depth: 0 });
      }
      continue;
    }
    if (RULE.test(line)) {
      flush();
      continue;
    }
    const item = LIST.exec(line);
    if (item) {
      flush();
      const t = stripInline(item[2]!);
      if (t !== '') add({ text: t, level: 0, bullet: true, depth: Math.min(Math.floor(item[1]!.length / 2), 2) });
      continue;
    }
    paragraph.push(line.trim());
  }
  flush();
  return blocks;
}

export function docOutline(blocks: readonly DocBlock[]): Array<{ id: string; text: string; level: number }> {
  return blocks.filter((b) => b.level > 0).map(({ id, text, level }) => ({ id, text, level }));
}

// Every word of two or more letters of the query must be in the block; an empty query (or one of
// single letters only) matches everything.
export function queryTerms(query: string): string[] {
  return query
    .trim()
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w.length >= 2);
}

export function blockMatches(block: Pick<DocBlock, 'text'>, query: string): boolean {
  const terms = queryTerms(query);
  if (terms.length === 0) return true;
  const text = block.text.toLowerCase();
  return terms.every((t) => text.includes(t));
}
