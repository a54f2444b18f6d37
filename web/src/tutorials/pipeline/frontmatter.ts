// The small head of every curriculum page: "key: value" lines and indented "- item" lists
// between two "---" lines.

export type FrontValue = string | string[];
export type FrontData = Record<string, FrontValue>;

export interface Frontmatter {
  data: FrontData;
  // The head's lines as written, and the body after the closing line.
  head: string;
  body: string;
  // 1-based line numbers of the first head line and of the first body line.
  headLine: number;
  bodyLine: number;
  problems: string[];
}

const KEY_LINE = /^([A-Za-z][A-Za-z0-9_]*):(?:[ \t]+(.*?))?[ \t]*$/;
const ITEM_LINE = /^[ \t]+-(?:[ \t]+(.*?))?[ \t]*$/;

export function parseFrontmatter(text: string, label: string): Frontmatter {
  const lines = text.replace(/\r\n/g, '\n').split('\n');
  const empty: Frontmatter = { data: {}, head: '', body: '', headLine: 2, bodyLine: 1, problems: [] };
  if (lines[0]?.trimEnd() !== '---') {
    return { ...empty, body: lines.join('\n'), problems: [`${label}: must start with a "---" line`] };
  }
  let close = -1;
  for (let i = 1; i < lines.length; i++) {
    if (lines[i]!.startsWith('---')) {
      close = i;
      break;
    }
  }
  if (close < 0) return { ...empty, problems: [`${label}: frontmatter is never closed by "---"`] };

  const data: FrontData = {};
  const problems: string[] = [];
  const at = (i: number, message: string) => problems.push(`${label}: line ${i + 1}: ${message}`);
  // The list that an indented item joins: the last "key:" with an empty value, until a blank line.
  let openList: string | null = null;
  for (let i = 1; i < close; i++) {
    const line = lines[i]!;
    if (line.trim() === '') {
      openList = null;
      continue;
    }
    const item = ITEM_LINE.exec(line);
    if (item) {
      if (openList === null) {
        at(i, `list item with no "key:" above it: ${line.trim()}`);
        continue;
      }
      const value = (item[1] ?? '').trim();
      if (value === '') {
        at(i, `empty list item under "${openList}"`);
        continue;
      }
      (data[openList] as string[]).push(value);
      continue;
    }
    const pair = KEY_LINE.exec(line);
    if (!pair) {
      at(i, `not "key: value" or "  - item": ${line.trim()}`);
      openList = null;
      continue;
    }
    const key = pair[1]!;
    const value = (pair[2] ?? '').trim();
    if (Object.prototype.hasOwnProperty.call(data, key)) {
      at(i, `duplicate key "${key}"`);
      openList = null;
      continue;
    }
    if (value === '') {
      data[key] = [];
      openList = key;
    } else {
      data[key] = value;
      openList = null;
    }
  }
  return {
    data,
    head: lines.slice(1, close).join('\n'),
    body: lines.slice(close + 1).join('\n'),
    headLine: 2,
    bodyLine: close + 2,
    problems,
  };
}

export type MetaKind = 'track' | 'module';

// Track and module pages: a title and a summary, an optional tagline, all single values.
export function validateMeta(data: FrontData, label: string, kind: MetaKind): string[] {
  const problems: string[] = [];
  for (const key of ['title', 'summary']) {
    if (!(key in data)) problems.push(`${label}: ${kind} is missing required "${key}"`);
  }
  for (const key of ['title', 'summary', 'tagline']) {
    if (key in data && typeof data[key] !== 'string') problems.push(`${label}: "${key}" must be a scalar`);
  }
  return problems;
}
