// A lesson's body, line by line: prose, "### Step N: title" headings, "::: name" blocks
// (diagrams, videos, callouts) and fenced code, of which the "run" fences are code cells with
// their "output" fences and "alt" language tabs.
import { parseVideo } from './video';
import type { Block, CalloutKind, CodeAlt, CodeBlock, CodeLang } from './types';

const CALLOUTS: readonly CalloutKind[] = ['principle', 'note', 'pitfall', 'interviewer'];
const LANGS: Record<string, CodeLang> = { js: 'javascript', javascript: 'javascript', py: 'python', python: 'python', sql: 'sql' };

const FENCE = /^(`{3,})[ \t]*([^`]*)$/;
const BLOCK_OPEN = /^:::[ \t]*([A-Za-z][A-Za-z0-9_-]*)?[ \t]*(.*)$/;
const STEP = /^###[ \t]+step[ \t]+(\d+)[ \t]*[:.\-–—][ \t]*(.*\S)[ \t]*$/i;
const PAIR = /^([A-Za-z][A-Za-z0-9_]*)[ \t]*:[ \t]*(.*?)[ \t]*$/;

export interface ParsedBody {
  blocks: Block[];
  problems: string[];
}

interface Fence {
  ticks: string;
  words: string[];
  line: string;
}

function fenceOf(line: string): Fence | null {
  const m = FENCE.exec(line.trimEnd());
  if (!m) return null;
  const words = m[2]!.split(/[^A-Za-z0-9_+#-]+/).filter(Boolean);
  return { ticks: m[1]!, words, line: line.trimEnd() };
}

// `firstLine` is the file's line number of the body's first line, for the messages.
export function parseBody(text: string, label: string, firstLine = 1): ParsedBody {
  const lines = text.replace(/\r\n/g, '\n').split('\n');
  const blocks: Block[] = [];
  const problems: string[] = [];
  const at = (i: number, message: string) => problems.push(`${label}: line ${i + firstLine}: ${message}`);

  let prose: string[] = [];
  let steps = 0;
  // The last code cell, while nothing but blank lines (and its own output and alt fences)
  // has come after it.
  let cell: CodeBlock | null = null;
  // The tab of that cell an output fence would fill, and whether it has one.
  let tab: { output?: string | undefined } | null = null;

  const flush = () => {
    const textBlock = prose
      .join('\n')
      .replace(/^\s*\n/, '')
      .trimEnd();
    if (textBlock.trim() !== '') {
      blocks.push({ type: 'markdown', text: textBlock });
      cell = null;
      tab = null;
    }
    prose = [];
  };
  const proseSinceCell = () => prose.find((l) => l.trim() !== '');
  const push = (block: Block) => {
    flush();
    blocks.push(block);
    cell = null;
    tab = null;
  };

  let i = 0;
  while (i < lines.length) {
    const line = lines[i]!;
    const fence = fenceOf(line);
    if (fence) {
      // Find the closing line of the same backticks.
      let end = i + 1;
      while (end < lines.length && lines[end]!.trimEnd() !== fence.ticks) end++;
      if (end >= lines.length) {
        at(i, `unclosed \`\`\` fence (opened as "${fence.line}")`);
        break;
      }
      const content = lines.slice(i + 1, end).join('\n');
      const [first] = fence.words;
      const isRun = fence.words.includes('run');
      const isAlt = fence.words.includes('alt');
      if (first === 'output') {
        const stray = proseSinceCell();
        if (!cell || !tab || stray !== undefined) {
          at(i, 'an ```output fence must directly follow a runnable code cell');
        } else if (tab.output !== undefined) {
          at(i, 'a second ```output fence for the same cell: a cell takes one output');
        } else {
          tab.output = content;
          prose = [];
        }
      } else if (isRun || isAlt) {
        const name = fence.words.find((w) => w !== 'run' && w !== 'alt') ?? '';
        const lang = LANGS[name.toLowerCase()];
        if (!lang) {
          at(i, `runnable cell language "${name}" is not one of js, javascript, py, python, sql`);
        } else if (isAlt) {
          const stray = proseSinceCell();
          if (!cell) {
            at(i, 'an "alt" cell must directly follow a runnable code cell');
          } else if (stray !== undefined) {
            at(i, `prose between a cell and its "alt": ${stray.trim()}`);
          } else if (cell.lang === lang || cell.alts.some((a) => a.lang === lang)) {
            at(i, `this cell already has a "${lang}" tab`);
          } else {
            const alt: CodeAlt = { lang, code: content };
            cell.alts.push(alt);
            tab = alt;
            prose = [];
          }
        } else {
          flush();
          const block: CodeBlock = { type: 'code', lang, run: true, code: content, alts: [] };
          blocks.push(block);
          cell = block;
          tab = block;
        }
      } else {
        // Any other fence is part of the prose, kept whole.
        prose.push(...lines.slice(i, end + 1));
      }
      i = end + 1;
      continue;
    }

    const open = line.startsWith(':::') ? BLOCK_OPEN.exec(line.trimEnd()) : null;
    if (open && line.trim() !== ':::') {
      const name = open[1] ?? '';
      const rest = open[2]!.trim();
      // The block runs to a line ":::" outside any fence inside it.
      let end = i + 1;
      let inner: string | null = null;
      while (end < lines.length) {
        const l = lines[end]!;
        const f = fenceOf(l);
        if (inner !== null) {
          if (l.trimEnd() === inner) inner = null;
        } else if (f) {
          inner = f.ticks;
        } else if (l.trim() === ':::') {
          break;
        }
        end++;
      }
      if (end >= lines.length) {
        at(i, `unclosed "::: ${name}" block`);
        break;
      }
      const inside = lines.slice(i + 1, end);
      if (name === 'viz') {
        const vizName = rest.split(/\s+/)[0] ?? '';
        if (vizName === '') {
          at(i, '"::: viz" needs a visualizer name');
        } else {
          const config: Record<string, string> = {};
          let ok = true;
          inside.forEach((l, k) => {
            if (l.trim() === '') return;
            const pair = PAIR.exec(l.trim());
            if (!pair) {
              at(i + 1 + k, `viz ${vizName}: not "key: value": ${l.trim()}`);
              ok = false;
              return;
            }
            if (pair[1]! in config) {
              at(i + 1 + k, `viz ${vizName}: duplicate key "${pair[1]}"`);
              ok = false;
            }
            config[pair[1]!] = pair[2]!;
          });
          if (ok) push({ type: 'viz', name: vizName, html: '', config });
        }
      } else if (name === 'video') {
        const video = parseVideo(rest, inside);
        if (video.block) push(video.block);
        for (const p of video.problems) at(i, p);
      } else if ((CALLOUTS as readonly string[]).includes(name)) {
        const body = [rest, ...inside].join('\n').trim();
        if (body === '') at(i, `"::: ${name}" callout is empty`);
        else push({ type: 'callout', kind: name as CalloutKind, text: body });
      } else {
        at(i, `unknown ":::" block "${name}". Expected viz, video or one of principle, note, pitfall, interviewer`);
      }
      i = end + 1;
      continue;
    }

    const step = STEP.exec(line);
    if (step) {
      const n = Number(step[1]);
      const title = step[2]!.trim();
      steps++;
      if (n !== steps) at(i, `"Step ${n}: ${title}" is step #${steps} in the file. Renumber`);
      push({ type: 'step', n, title });
      i++;
      continue;
    }

    prose.push(line);
    i++;
  }
  flush();
  return { blocks, problems };
}
