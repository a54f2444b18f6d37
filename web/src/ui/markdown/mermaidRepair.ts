// Repairs of diagram sources that language models write, and of diagrams still arriving: lines
// cut off mid-way are dropped, labels with characters the diagram syntax reads as its own are
// quoted, subgraphs are closed, and a bare list of edges gets its diagram kind.

export const NEEDS_QUOTES = new Set(['(', ')', '/', ':', '&', ',', '%', '#', '@', '!', '?', '+', '*', '|', '\\', '<', '>', '{', '}', '[', ']', ';', "'", '"']);

export const DIAGRAM_KINDS = ['flowchart', 'graph', 'sequenceDiagram', 'classDiagram', 'stateDiagram', 'erDiagram', 'journey', 'gantt', 'pie', 'mindmap'] as const;

const KIND_AT_START = new RegExp(`^\\s*(?:${DIAGRAM_KINDS.join('|')})`);

function needsQuotes(text: string): boolean {
  for (const c of text) if (NEEDS_QUOTES.has(c)) return true;
  return false;
}

function isQuoted(text: string): boolean {
  return text.length >= 2 && text.startsWith('"') && text.endsWith('"');
}

export function quoteLabel(label: string): string {
  const t = label.trim();
  if (t === '') return '""';
  if (isQuoted(t) || !needsQuotes(t)) return t;
  return `"${t.replace(/"/g, "'")}"`;
}

export function subgraphSlug(title: string): string {
  const slug = title
    .replace(/["']/g, '')
    .replace(/[^A-Za-z0-9]+/g, '_')
    .replace(/^_+|_+$/g, '')
    .slice(0, 40);
  if (slug === '') return 'n_node';
  return /^[A-Za-z]/.test(slug) ? slug : `n_${slug}`;
}

function count(line: string, chars: string): number {
  let n = 0;
  for (const c of line) if (chars.includes(c)) n += 1;
  return n;
}

function isIncomplete(line: string): boolean {
  const t = line.trim();
  if (t === '') return false;
  if (count(t, '[{(') > count(t, ']})')) return true;
  if (t.endsWith('-->') || t.endsWith('--') || t.endsWith('-.')) return true;
  return /^[A-Za-z0-9_-]+\[$/.test(t);
}

function repairSubgraph(line: string): string {
  const m = /^(\s*)subgraph\s+(.+?)\s*$/.exec(line);
  if (!m) return line;
  const [, indent, title] = m as unknown as [string, string, string];
  const withLabel = /^([A-Za-z0-9_-]+)\s*\[(.*)\]$/.exec(title);
  if (withLabel) return `${indent}subgraph ${withLabel[1]} [${quoteLabel(withLabel[2] ?? '')}]`;
  if (needsQuotes(title) || /\s/.test(title)) {
    const bare = isQuoted(title) ? title.slice(1, -1) : title;
    return `${indent}subgraph ${subgraphSlug(bare)} ["${bare.replace(/"/g, "'")}"]`;
  }
  return line;
}

function repairLabels(line: string): string {
  const quoteIfNeeded = (open: string, close: string) => (m: string, label: string) =>
    isQuoted(label.trim()) || !needsQuotes(label) ? m : `${open}${quoteLabel(label)}${close}`;
  return line.replace(/\[(?!\()([^[\]]*)\]/g, quoteIfNeeded('[', ']')).replace(/(?<!\{)\{([^{}]*)\}(?!\})/g, quoteIfNeeded('{', '}'));
}

export function sanitizeMermaidSource(source: string): string {
  if (source.trim() === '') return source;
  let text = source.replace(/\r\n?/g, '\n').trim();
  text = text.replace(/^```(?:mermaid)?[^\n]*(?:\n|$)/, '').replace(/(?:^|\n)```\s*$/, '');
  const lines = text
    .split('\n')
    .filter((l) => !isIncomplete(l))
    .map((l) => (/^\s*subgraph\s/.test(l) ? repairSubgraph(l) : repairLabels(l)));
  const open = lines.filter((l) => /^\s*subgraph\b/.test(l)).length;
  const closed = lines.filter((l) => /^\s*end\s*$/.test(l)).length;
  for (let i = Math.max(0, open - closed); i > 0; i -= 1) lines.push('end');
  let out = lines.join('\n');
  if (!lines.some((l) => KIND_AT_START.test(l)) && (out.includes('-->') || out.includes('subgraph'))) {
    out = `flowchart TD\n${out}`;
  }
  return `${out.trim()}\n`;
}

const OPEN = '```mermaid';

// Repairs every diagram block of a Markdown text; a last block without its closing fence (the
// answer is still arriving, or was cut off) is repaired and closed.
export function sanitizeMermaidInMarkdown(text: string): string {
  if (!text.includes(OPEN)) return text;
  let out = text.replace(/```mermaid[^\n]*\n([\s\S]*?)```/g, (_m, body: string) => `${OPEN}\n${sanitizeMermaidSource(body)}\`\`\``);
  const last = out.lastIndexOf(OPEN);
  if (last >= 0 && out.indexOf('```', last + OPEN.length) < 0) {
    const rest = out.slice(last + OPEN.length).replace(/^[^\n]*\n?/, '');
    out = `${out.slice(0, last)}${OPEN}\n${sanitizeMermaidSource(rest)}\`\`\``;
  }
  return out;
}
