// Clean-up of question texts from the scraped library: hint blocks become quotes, locked
// sections and the answer scaffolding after the question go, escaped markdown is undone.

// Backticks of a fence, each possibly escaped.
const TICKS = '(?:\\\\?`){3}';
const HINT_OPEN = new RegExp(`^[ \\t]*${TICKS}[ \\t]*hint\\b(.*)$`, 'i');
const LOCK_OPEN = new RegExp(`^[ \\t]*${TICKS}[ \\t]*(?:premium-lock|premium|locked|unlock)\\b.*$`, 'i');
const BARE_FENCE = new RegExp(`^[ \\t]*${TICKS}[ \\t]*$`);
const SHALLOW_HEADING = /^[ \t]*(?:\\?#){1,3}[ \t]/;

// The title after a hint fence's tag: "Think about duplicates", ": Title", title="Title".
function hintTitle(rest: string): string {
  return rest
    .trim()
    .replace(/^[:\-–—]\s*/, '')
    .replace(/^title\s*=\s*/i, '')
    .replace(/^(["'])(.*)\1$/, '$2')
    .trim();
}

function quoteHint(title: string, content: string[]): string[] {
  return [title ? `> **Hint: ${title}**` : '> **Hint**', ...content.map((l) => `> ${l}`), ''];
}

function rewriteBlocks(text: string): string {
  const lines = text.split('\n');
  // The last line that is not blank, when it is a rule: it ends an unterminated hint.
  let finalRule = -1;
  for (let i = lines.length - 1; i >= 0; i--) {
    if (lines[i]!.trim() === '') continue;
    if (lines[i]!.trim() === '---') finalRule = i;
    break;
  }
  const out: string[] = [];
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i]!;
    const hint = HINT_OPEN.exec(line);
    if (hint) {
      const content: string[] = [];
      let j = i + 1;
      let closed = false;
      for (; j < lines.length; j++) {
        const l = lines[j]!;
        if (BARE_FENCE.test(l)) {
          closed = true;
          break;
        }
        if (HINT_OPEN.test(l) || SHALLOW_HEADING.test(l) || j === finalRule) break;
        content.push(l);
      }
      // A hint fence with nothing after it is dropped.
      if (!closed && content.every((l) => l.trim() === '') && j >= lines.length) break;
      out.push(...quoteHint(hintTitle(hint[1]!), content));
      i = closed ? j : j - 1;
      continue;
    }
    if (LOCK_OPEN.test(line)) {
      let j = i + 1;
      while (j < lines.length && !BARE_FENCE.test(lines[j]!)) j++;
      i = j;
      continue;
    }
    out.push(line);
  }
  return out.join('\n');
}

const SCAFFOLD_HEADING = new RegExp(
  '^[ \\t]*(?:\\\\?#){1,3}[ \\t]*(?:constraints\\s*(?:\\\\?&|and)\\s*assumptions|clarifying\\s+questions(?:\\s+to\\s+ask)?|' +
    'what\\s+a\\s+strong\\s+answer(?:\\s+covers)?|follow[- ]?up\\s+questions?|hints?|solution\\s+preview|premium)\\b.*$',
  'gim',
);
// Headings this early belong to the question itself.
const SCAFFOLD_MIN_OFFSET = 40;

function cutScaffolding(text: string): string {
  for (const m of text.matchAll(SCAFFOLD_HEADING)) {
    if (m.index >= SCAFFOLD_MIN_OFFSET) return text.slice(0, m.index);
  }
  return text;
}

export function stripScaffold(text: string): string {
  let t = text.replace(/\r\n?/g, '\n');
  t = rewriteBlocks(t);
  t = cutScaffolding(t);
  return t
    .replace(/`*premium-lock`*/gi, '')
    .replace(/[ \t]+\n/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

export function unescapeMarkdown(text: string): string {
  return text.replace(/\\`\\?`\\?`/g, '```').replace(/\\([\\`*_{}[\]()#+\-.!|>])/g, '$1');
}
