// Model answers as the report shows them: list spacing repaired, then split at fenced code so
// that code gets a real code panel and diagrams stay with the Markdown renderer.

export type ModelAnswerPart = { type: 'text'; content: string } | { type: 'code'; language: string; content: string };

const NUMBERED_BOLD_HEADING = /^\d+[.)]\s+\*\*[^*\n]+\*\*/;
const MARKDOWN_HEADING = /^#{1,6}\s+\S/;
const BOLD_ONLY = /^\*\*[^*\n]+\*\*:?$/;
const NUMBERED_ACTION = /^\d+[.)]\s+\*\*Action\*\*/i;
const BULLET = /^[-*+]\s+/;
const FENCE_LINE = /^\s*(`{3,}|~{3,})/;

// Each line with whether it lies inside a fenced block (fence lines included).
function fenced(lines: string[]): boolean[] {
  let inside = false;
  return lines.map((line) => {
    if (FENCE_LINE.test(line)) {
      inside = !inside;
      return true;
    }
    return inside;
  });
}

// Blank lines where a bullet list would otherwise run into its heading, Action bullets nested
// under their numbered step, never more than one empty line in a row.
export function normalizeAnswerMarkdown(markdown: string): string {
  let lines = markdown.replace(/\r\n/g, '\n').split('\n');

  let code = fenced(lines);
  const spaced: string[] = [];
  lines.forEach((line, i) => {
    spaced.push(line);
    const next = lines[i + 1];
    if (code[i] || next === undefined || code[i + 1]) return;
    const t = line.trim();
    const heading = NUMBERED_BOLD_HEADING.test(t) || MARKDOWN_HEADING.test(t) || BOLD_ONLY.test(t);
    if (heading && BULLET.test(next.trimStart())) spaced.push('');
  });
  lines = spaced;

  code = fenced(lines);
  let underAction = false;
  lines = lines.map((line, i) => {
    if (code[i]) {
      underAction = false;
      return line;
    }
    const t = line.trim();
    if (NUMBERED_ACTION.test(t)) {
      underAction = lines[i + 1]?.trim() === '' && BULLET.test(lines[i + 2] ?? '');
      return line;
    }
    if (!underAction || t === '') return line;
    if (BULLET.test(line)) return `   ${line}`;
    // Indented lines continue a bullet; anything else ends the step.
    if (/^\s/.test(line)) return line;
    underAction = false;
    return line;
  });

  return lines
    .join('\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

const FENCE = /^[ \t]*(`{3,}|~{3,})[ \t]*([^\s`]*)[^\n]*$/;

// Text and code parts in order. A mermaid block stays in the text, fences and all; a code block
// without a tag is "text"; its content loses the final line break.
export function splitModelAnswer(markdown: string): ModelAnswerPart[] {
  const parts: ModelAnswerPart[] = [];
  const lines = markdown.split('\n');
  let text: string[] = [];
  const pushText = () => {
    const content = text.join('\n');
    if (content.trim() !== '') parts.push({ type: 'text', content });
    text = [];
  };
  for (let i = 0; i < lines.length; i++) {
    const open = FENCE.exec(lines[i]!);
    if (!open) {
      text.push(lines[i]!);
      continue;
    }
    const marker = open[1]!;
    const tag = open[2]!.toLowerCase();
    let close = -1;
    for (let j = i + 1; j < lines.length; j++) {
      const m = /^[ \t]*(`{3,}|~{3,})[ \t]*$/.exec(lines[j]!);
      if (m && m[1]![0] === marker[0] && m[1]!.length >= marker.length) {
        close = j;
        break;
      }
    }
    const end = close < 0 ? lines.length : close;
    if (tag === 'mermaid') {
      text.push(...lines.slice(i, close < 0 ? end : end + 1));
    } else {
      pushText();
      parts.push({ type: 'code', language: open[2]! || 'text', content: lines.slice(i + 1, end).join('\n') });
    }
    i = close < 0 ? lines.length : close;
  }
  pushText();
  if (parts.length === 0) return [{ type: 'text', content: markdown }];
  return parts;
}

// The hint and the model answer of a graded question, as the report reads and copies them.
export function formatModelAnswerText(entry: { modelAnswerHint?: string | null; modelAnswer?: string | null }): string {
  return [entry.modelAnswerHint, entry.modelAnswer]
    .map((t) => (typeof t === 'string' ? t.trim() : ''))
    .filter((t) => t !== '')
    .join('\n\n');
}
