// Markdown turned into plain text that a voice can read: no markup, one sentence-like line per
// block, each ending in punctuation so the voice pauses between them.

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;

// Fenced code blocks dropped (`stripCode`) or replaced by their lines without the fences. A
// block that is never closed runs to the end.
function replaceFences(text: string, stripCode: boolean): string {
  const out: string[] = [];
  let fence: { char: string; length: number } | null = null;
  for (const line of text.split('\n')) {
    if (!fence) {
      const open = FENCE_OPEN.exec(line);
      if (open) {
        fence = { char: open[1]![0]!, length: open[1]!.length };
        out.push('');
      } else {
        out.push(line);
      }
      continue;
    }
    const close = /^ {0,3}(`{3,}|~{3,})[ \t]*$/.exec(line);
    if (close && close[1]![0] === fence.char && close[1]!.length >= fence.length) {
      fence = null;
      out.push('');
    } else if (!stripCode) {
      out.push(line);
    }
  }
  return out.join('\n');
}

function replaceInline(text: string): string {
  return (
    text
      // Images, then links and reference links: their text only.
      .replace(/!\[[^\]\n]*\](?:\([^)\n]*\)|\[[^\]\n]*\])/g, '')
      .replace(/\[([^\]\n]*)\]\([^)\n]*\)/g, '$1')
      .replace(/\[([^\]\n]+)\]\[[^\]\n]*\]/g, '$1')
      // Inline code: its text.
      .replace(/(`+)([^`\n]+?)\1/g, '$2')
      // Emphasis around text; underscores only at word edges (snake_case stays as it is).
      .replace(/(\*\*\*|\*\*|\*|~~)(?=\S)([^\n]*?\S)\1/g, '$2')
      .replace(/(?<![A-Za-z0-9])(___|__|_)(?=\S)([^\n]*?\S)\1(?![A-Za-z0-9])/g, '$2')
      // Whatever markers are left over.
      .replace(/\*\*|__|~~|\*/g, '')
  );
}

const TABLE_SEPARATOR = /^[ \t]*\|?[ \t]*:?-+:?[ \t]*(?:\|[ \t]*:?-+:?[ \t]*)+\|?[ \t]*$/;
// A rule line; after the emphasis pass a "___" or "***" rule may be down to a single mark.
const RULE = /^ {0,3}[-*_](?:[ \t]*[-*_])*[ \t]*$/;

function replaceLineMarks(text: string): string {
  return text
    .split('\n')
    .map((line) => {
      if (TABLE_SEPARATOR.test(line)) return null;
      if (RULE.test(line)) return '';
      let l = line
        .replace(/^ {0,3}#{1,6}(?=\s|$)[ \t]*/, '')
        .replace(/^[ \t]*(?:>[ \t]?)+/, '')
        .replace(/^[ \t]*\d+[.)][ \t]+/, '')
        .replace(/^[ \t]*[-*+][ \t]+/, '');
      if (/(?<!\\)\|/.test(l)) {
        l = l
          .replace(/^[ \t]*\|/, '')
          .replace(/(?<!\\)\|[ \t]*$/, '')
          .replace(/[ \t]*(?<!\\)\|[ \t]*/g, ', ');
      }
      return l;
    })
    .filter((l): l is string => l !== null)
    .join('\n');
}

// Escaped punctuation is set aside as private-use characters, so that no markup pass takes an
// escaped mark for markup, and put back as the plain character at the end.
const ESCAPE_BASE = 0xe000;
const hideEscapes = (text: string) => text.replace(/\\([!-/:-@[-`{-~])/g, (_m, c: string) => String.fromCharCode(ESCAPE_BASE + c.charCodeAt(0)));
const restoreEscapes = (text: string) => text.replace(/[\ue021-\ue07e]/g, (c) => String.fromCharCode(c.charCodeAt(0) - ESCAPE_BASE));

export function markdownToSpeech(markdown: string, { stripCode = false }: { stripCode?: boolean } = {}): string {
  let text = markdown.replace(/\r\n?/g, '\n');
  text = replaceFences(text, stripCode);
  text = hideEscapes(text);
  text = replaceInline(text);
  text = replaceLineMarks(text);
  text = restoreEscapes(text);
  const lines = text
    .split(/\n+/)
    .map((l) => l.replace(/\s+/g, ' ').trim())
    .filter((l) => l !== '')
    .map((l) => (/[.!?:,;]$/.test(l) ? l : `${l}.`));
  return lines
    .join(' ')
    .replace(/\s+([.!?:,;])/g, '$1')
    .replace(/([.!?:;])[.!?:;]+/g, '$1')
    .replace(/ {2,}/g, ' ')
    .trim();
}
