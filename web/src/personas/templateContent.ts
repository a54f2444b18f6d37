// The built-in persona templates as content files (content/NN-<id>.md: a head of "key: value"
// lines between two "---" lines, then the prompt), checked and put together at build time
// (vite/contentPlugin.js) in the order of their numbers: each head complete, its icon one the
// page draws, every id used once, and the default persona among them.

export const TEMPLATE_ICONS = [
  'code',
  'network',
  'message-square',
  'binary',
  'layout',
  'brain',
  'database',
  'chart',
  'lightbulb',
  'target',
  'server',
  'user-cog',
  'users',
  'layers',
  'building',
  'compass',
  'crown',
  'cpu',
  'package',
  'workflow',
  'landmark',
  'rocket',
  'clipboard',
  'coins',
  'megaphone',
  'trending-up',
  'briefcase',
  'notebook',
  'headphones',
  'handshake',
] as const;

export type TemplateIcon = (typeof TEMPLATE_ICONS)[number];

export interface PersonaTemplate {
  id: string;
  title: string;
  category: string;
  description: string;
  icon: TemplateIcon;
  prompt: string;
}

export const DEFAULT_PERSONA_ID = 'meeting-assistant';

export interface ContentFile {
  path: string;
  text: string;
}

const NAME = /^(\d{2})-([a-z0-9]+(?:-[a-z0-9]+)*)\.md$/;
const KEYS = ['title', 'category', 'description', 'icon'] as const;
const KEY_LINE = /^([a-z]+):[ \t]*(.*)$/;

type Head = Partial<Record<(typeof KEYS)[number], string>>;

// The head's fields and the prompt after it, or the problems of the file.
function readTemplateFile(file: ContentFile, problems: string[]): { head: Head; prompt: string } | null {
  const at = (message: string) => problems.push(`${file.path}: ${message}`);
  const lines = file.text.replace(/\r\n/g, '\n').split('\n');
  const close = lines.indexOf('---', 1);
  if (lines[0] !== '---' || close < 0) {
    at('must start with a head between two "---" lines');
    return null;
  }
  const head: Head = {};
  let ok = true;
  for (let i = 1; i < close; i++) {
    const m = KEY_LINE.exec(lines[i]!);
    const key = m?.[1] as (typeof KEYS)[number] | undefined;
    if (!m || !key || !KEYS.includes(key)) {
      at(`line ${i + 1}: not one of the fields ${KEYS.join(', ')}: ${lines[i]}`);
      ok = false;
    } else if (head[key] !== undefined) {
      at(`line ${i + 1}: "${key}" comes twice`);
      ok = false;
    } else {
      head[key] = m[2]!.trim();
    }
  }
  for (const key of KEYS) {
    if (!head[key]) {
      at(`has no "${key}"`);
      ok = false;
    }
  }
  if (head.icon && !(TEMPLATE_ICONS as readonly string[]).includes(head.icon)) {
    at(`icon "${head.icon}" is not one the page draws (${TEMPLATE_ICONS.join(', ')})`);
    ok = false;
  }
  const prompt = lines
    .slice(close + 1)
    .join('\n')
    .trim();
  if (!prompt) {
    at('has no prompt after its head');
    ok = false;
  }
  return ok ? { head, prompt } : null;
}

export function assemble(files: readonly ContentFile[]): { content: PersonaTemplate[]; problems: string[] } {
  const problems: string[] = [];
  const content: PersonaTemplate[] = [];
  const numbers = new Set<string>();
  for (const file of [...files].sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0))) {
    const name = NAME.exec(file.path);
    if (!name) {
      problems.push(`${file.path}: a template's file is named "NN-<id>.md" (two digits, then lower case words joined by "-")`);
      continue;
    }
    const [, number, id] = name as unknown as [string, string, string];
    if (numbers.has(number)) problems.push(`${file.path}: the number ${number} is used twice`);
    numbers.add(number);
    if (content.some((t) => t.id === id)) problems.push(`${file.path}: the id "${id}" is used twice`);
    const read = readTemplateFile(file, problems);
    if (!read) continue;
    const { title, category, description, icon } = read.head as Required<Head>;
    content.push({ id, title, category, description, icon: icon as TemplateIcon, prompt: read.prompt });
  }
  if (problems.length === 0 && !content.some((t) => t.id === DEFAULT_PERSONA_ID)) problems.push(`the default persona "${DEFAULT_PERSONA_ID}" has no template`);
  return { content, problems };
}
