// Layout recovery: text extracted from a PDF or pasted from somewhere (hard wraps, page numbers,
// bullet glyphs of every kind, letter-spaced headings, dates on lines of their own) becomes clean
// markdown with headings, nested lists and paragraphs. Tuned for résumés but safe on any text;
// text that already is markdown is only cleaned. Pure, linear in the length of the text, never
// throws.

type UnitKind = 'h1' | 'h2' | 'h3' | 'bullet' | 'numbered' | 'text';

interface Unit {
  kind: UnitKind;
  // The text in pieces, joined at the end: appending never copies what is already there.
  parts: string[];
  indent: number;
  depth: number;
  glyph: string;
  marker: string;
  wrappable: boolean;
  // "(" and ")" counted over the whole text, for wraps inside parentheses.
  opens: number;
  closes: number;
  // Whether the text has had its double spaces collapsed (done at the first join).
  collapsed: boolean;
}

const SECTION_HEADING_MAX = 60;
const ENTRY_HEADING_MAX = 120;
const CONTACT_LINE_MAX = 140;
const DATE_ONLY_MAX = 40;
const DATED_LINE_MAX = 110;
const TITLE_MAX = 60;
const TITLE_MAX_WORDS = 6;
const WRAP_MIN_WIDTH = 40;
const WRAP_TOLERANCE = 6;
const MAX_DEPTH = 2;

const SPACES = /[\u00A0\u2007\u2008\u2009\u200A\u202F\u3000]/g;
const INVISIBLES = /\u200B|\u200C|\u200D|\uFEFF|\uFFFC|\u00AD/g;
const LIGATURES: Record<string, string> = { '\uFB01': 'fi', '\uFB02': 'fl', '\uFB00': 'ff', '\uFB03': 'ffi', '\uFB04': 'ffl' };

const BULLET_GLYPHS = '\u2022\u2023\u25AA\u25AB\u25E6\u25CF\u25CB\u00B7\u2219\u25C6\u25C7\u25A0\u25A1\u27A4\u2794\u2192\u2043\u2013\u2014*+';

export const SECTION_WORDS: ReadonlySet<string> = new Set([
  'summary',
  'background summary',
  'professional summary',
  'executive summary',
  'profile',
  'professional profile',
  'objective',
  'career objective',
  'about',
  'about me',
  'experience',
  'work experience',
  'professional experience',
  'relevant experience',
  'employment',
  'employment history',
  'work history',
  'education',
  'skills',
  'technical skills',
  'core skills',
  'core competencies',
  'competencies',
  'tools',
  'technologies',
  'projects',
  'selected projects',
  'certifications',
  'certificates',
  'licenses',
  'awards',
  'honors',
  'honours',
  'publications',
  'presentations',
  'talks',
  'volunteer',
  'volunteering',
  'leadership',
  'activities',
  'interests',
  'hobbies',
  'languages',
  'references',
  'achievements',
  'key achievements',
  'highlights',
  'coursework',
  'courses',
  'training',
  'patents',
  'affiliations',
  'memberships',
  'contact',
  'contact information',
]);

// A month word ("jan", "Sept.", "March,"), a year 19xx/20xx, and the range between two of them,
// open-ended ones included; or "03/2020 –" (with its end, when there is one).
const MONTH = String.raw`(?:\b(?:jan|feb|mar|apr|may|jun|jul|aug|sept|sep|oct|nov|dec)[a-z]*\.?[\s,]*)`;
const YEAR = String.raw`(?<!\d)(?:19|20)\d{2}(?!\d)`;
const OPEN_END = String.raw`(?:present|current|now|today|ongoing)\b`;
const RANGE_WORDS = String.raw`\s*(?:-|–|—|\bto\b|\buntil\b|\bthrough\b)\s*`;
const NUMERIC_START = String.raw`(?<!\d)\d{1,2}\/\d{4}\s*[-–—]`;
const NUMERIC_END = String.raw`(?:\s*(?:\d{1,2}\/\d{4}(?!\d)|${OPEN_END}))?`;
const DATE_RANGE_SOURCE = `${MONTH}?${YEAR}${RANGE_WORDS}${MONTH}?(?:${YEAR}|${OPEN_END})|${NUMERIC_START}${NUMERIC_END}`;
const DATE_RANGE = new RegExp(DATE_RANGE_SOURCE, 'i');
const DATE_RANGES = new RegExp(DATE_RANGE_SOURCE, 'gi');

const PAGE_MARKER = /^[\s\-–—]*(?:page\s*)?\d{1,3}(?:\s*(?:of|\/)\s*\d{1,3})?[\s\-–—]*$/i;
const BULLET = new RegExp(`^( *)([${BULLET_GLYPHS.replace(/[*+]/g, '\\$&')}]) +(\\S.*)$`);
const DASH_BULLET = /^( *)- +([^\s-].*)$/;
const O_BULLET = /^( *)o {1,3}([A-Z0-9(].*)$/;
const NUMBERED = /^( *)(\d{1,2})[.)] +(\S.*)$/;
const HEADING_TRAIL = /[:•·\-–—\s]+$/;
const EMAIL = /\S@\S*\.\S/;
const URL_START = /https?:\/\//i;
const CONTACT_WORD = /\b(?:linkedin|github|gitlab)\b/i;
const PHONE = /\+?\d[\d\s().-]{7,}\d/;
const CONTINUES_WORD = /(?:^|[^\p{L}\p{N}])(?:and|or|of|to|with|for|in|on|at|the|a|an|by|from|as)$/iu;
const STARTS_LOWER = /^["'“‘(]?\p{Ll}/u;
const LETTER_HYPHEN = /\p{L}-$/u;
const LOOKS_LIKE_MARKDOWN = /^#{1,6}[ \t]|```|^[ \t]*\|.*\|[ \t]*$/m;
const MD_TOP_ITEM = /^[-*+][ \t]/m;
const MD_NESTED_ITEM = /^[ \t]{2,}[-*+][ \t]/m;

export function cleanDocumentText(text: string): string {
  return text
    .replace(/\r\n?/g, '\n')
    .replace(/\f+/g, '\n\n')
    .replace(SPACES, ' ')
    .replace(INVISIBLES, '')
    .replace(/[\uFB00-\uFB04]/g, (c) => LIGATURES[c] ?? c)
    .replace(/\t/g, '  ')
    .replace(/ +$/gm, '')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

export function looksLikeMarkdown(text: string): boolean {
  return LOOKS_LIKE_MARKDOWN.test(text) || (MD_TOP_ITEM.test(text) && MD_NESTED_ITEM.test(text));
}

export function containsDateRange(text: string): boolean {
  return DATE_RANGE.test(text);
}

export function isDateOnlyLine(line: string): boolean {
  const s = line.replace(/[()[\]]/g, '').trim();
  if (s.length > DATE_ONLY_MAX || !DATE_RANGE.test(s)) return false;
  return s.replace(DATE_RANGES, '').replace(/[,\s\-–—]/g, '').length <= 2;
}

export function isContactLine(line: string): boolean {
  if (line.length > CONTACT_LINE_MAX) return false;
  return EMAIL.test(line) || URL_START.test(line) || CONTACT_WORD.test(line) || PHONE.test(line);
}

function lastChar(s: string): string {
  return s.charAt(s.length - 1);
}

// The heading text of a level-2 line, or null when the line is not one.
export function sectionHeadingText(line: string): string | null {
  const text = line.trim().replace(HEADING_TRAIL, '');
  if (text.length < 1 || text.length > SECTION_HEADING_MAX) return null;
  if ('.!?,;'.includes(lastChar(text))) return null;
  const normal = text
    .toLowerCase()
    .replace(/[^\p{L}& ]/gu, ' ')
    .replace(/ +/g, ' ')
    .trim();
  if (SECTION_WORDS.has(normal)) return text;
  const letters = text.match(/\p{L}/gu)?.length ?? 0;
  const words = text.split(/\s+/).length;
  if (letters >= 3 && text === text.toUpperCase() && words >= 2 && words <= 6 && !/\d{4}/.test(text) && !/[,/|]/.test(text)) {
    return text;
  }
  return null;
}

function isEntryHeading(text: string): boolean {
  return text.length <= ENTRY_HEADING_MAX && !'.!?'.includes(lastChar(text)) && DATE_RANGE.test(text);
}

interface ListItem {
  kind: 'bullet' | 'numbered';
  indent: number;
  glyph: string;
  marker: string;
  text: string;
}

function listItem(line: string): ListItem | null {
  let m = BULLET.exec(line) ?? DASH_BULLET.exec(line);
  if (m) {
    const glyph = m.length === 4 ? (m[2] ?? '') : '-';
    const text = (m.length === 4 ? m[3] : m[2]) ?? '';
    return { kind: 'bullet', indent: m[1]?.length ?? 0, glyph, marker: '', text: text.trim() };
  }
  m = O_BULLET.exec(line);
  if (m) return { kind: 'bullet', indent: m[1]?.length ?? 0, glyph: 'o', marker: '', text: (m[2] ?? '').trim() };
  m = NUMBERED.exec(line);
  if (m) return { kind: 'numbered', indent: m[1]?.length ?? 0, glyph: '#', marker: `${m[2] ?? ''}.`, text: (m[3] ?? '').trim() };
  return null;
}

// Closes up "S K I L L S   A N D   T O O L S" to "SKILLS AND TOOLS".
export function closeLetterSpacing(line: string): string {
  const words = line.trim().split(/\s+/);
  if (words.length < 5) return line;
  const singles = words.filter((w) => /^\p{L}$/u.test(w)).length;
  if (singles < 0.8 * words.length) return line;
  const indent = /^ */.exec(line)?.[0] ?? '';
  const groups = line
    .trim()
    .split(/ {2,}/)
    .map((g) => g.replace(/ /g, ''))
    .filter((g) => g !== '');
  return indent + groups.join(' ');
}

function newUnit(kind: UnitKind, text: string, indent: number, wrappable: boolean, extra: Partial<Unit> = {}): Unit {
  return {
    kind,
    parts: [text],
    indent,
    depth: 0,
    glyph: '',
    marker: '',
    wrappable,
    opens: count(text, '('),
    closes: count(text, ')'),
    collapsed: false,
    ...extra,
  };
}

function count(s: string, ch: string): number {
  let n = 0;
  for (let i = s.indexOf(ch); i !== -1; i = s.indexOf(ch, i + 1)) n++;
  return n;
}

function unitText(u: Unit): string {
  return u.parts.length === 1 ? (u.parts[0] ?? '') : u.parts.join('');
}

function tail(u: Unit): string {
  return u.parts[u.parts.length - 1] ?? '';
}

function classify(line: string): Unit {
  const indent = /^ */.exec(line)?.[0].length ?? 0;
  const item = listItem(line);
  if (item) return newUnit(item.kind, item.text, item.indent, true, { glyph: item.glyph, marker: item.marker });
  const text = line.trim();
  const heading = sectionHeadingText(text);
  if (heading !== null) return newUnit('h2', heading, indent, false);
  if (isEntryHeading(text)) return newUnit('h3', text, indent, false);
  if (isContactLine(text)) return newUnit('text', text, indent, false);
  return newUnit('text', text, indent, true);
}

function continues(unit: Unit | undefined, line: string, previousLength: number, longest: number): boolean {
  if (!unit || !unit.wrappable) return false;
  const text = line.trim();
  if (text === '') return false;
  if (text.includes(')') && unit.opens > unit.closes) return true;
  if (listItem(line) || sectionHeadingText(text) !== null || isEntryHeading(text) || isDateOnlyLine(text) || text.endsWith(':')) return false;
  if (STARTS_LOWER.test(text)) return true;
  const end = tail(unit);
  const last = lastChar(end);
  if ('-–,;:&+/'.includes(last) && last !== '') return true;
  if (CONTINUES_WORD.test(end)) return true;
  return longest >= WRAP_MIN_WIDTH && previousLength >= longest - WRAP_TOLERANCE;
}

function append(unit: Unit, line: string): void {
  let text = line.trim().replace(/ {2,}/g, ' ');
  if (!unit.collapsed) {
    unit.parts = [unitText(unit).replace(/ {2,}/g, ' ')];
    unit.collapsed = true;
  }
  const last = unit.parts.length - 1;
  const end = unit.parts[last] ?? '';
  if (LETTER_HYPHEN.test(end) && /^\p{Ll}/u.test(text)) {
    unit.parts[last] = end.slice(0, -1);
  } else {
    text = ' ' + text;
  }
  unit.parts.push(text);
  unit.opens += count(text, '(');
  unit.closes += count(text, ')');
}

function blockUnits(block: string, units: Unit[]): void {
  const lines = block
    .split('\n')
    .map(closeLetterSpacing)
    .filter((l) => l.trim() !== '');
  let longest = 0;
  for (const l of lines) longest = Math.max(longest, l.length);
  let previousLength = 0;
  for (const line of lines) {
    if (PAGE_MARKER.test(line)) continue;
    const last = units[units.length - 1];
    if (continues(last, line, previousLength, longest)) append(last!, line);
    else units.push(classify(line));
    previousLength = line.length;
  }
  const last = units[units.length - 1];
  if (last) last.wrappable = false;
}

// A date line under an entry ("Senior Engineer, Acme" / "Jan 2020 – Present") joins it as one
// level-3 heading.
function mergeDateLines(units: Unit[]): Unit[] {
  const out = units.slice();
  for (let i = out.length - 1; i >= 1; i--) {
    const unit = out[i]!;
    const prev = out[i - 1]!;
    if (unit.kind !== 'text' && unit.kind !== 'h3') continue;
    const date = unitText(unit);
    if (!isDateOnlyLine(date) || prev.kind !== 'text') continue;
    const text = unitText(prev);
    if (text.length > DATED_LINE_MAX || '.!?:'.includes(lastChar(text)) || isContactLine(text)) continue;
    prev.kind = 'h3';
    prev.parts = [`${text} · ${date}`];
    out.splice(i, 1);
  }
  return out;
}

function isListUnit(u: Unit | undefined): boolean {
  return u !== undefined && (u.kind === 'bullet' || u.kind === 'numbered');
}

function assignDepths(units: readonly Unit[]): void {
  for (let start = 0; start < units.length;) {
    if (!isListUnit(units[start])) {
      start++;
      continue;
    }
    let end = start;
    while (isListUnit(units[end])) end++;
    const run = units.slice(start, end);
    const top = Math.min(...run.map((u) => u.indent));
    const topGlyphs = new Set(run.filter((u) => u.indent === top).map((u) => u.glyph));
    const nested = run.filter((u) => !topGlyphs.has(u.glyph));
    const indents = [...new Set(nested.map((u) => u.indent))].sort((a, b) => a - b);
    for (const u of run) {
      u.depth = topGlyphs.has(u.glyph) ? 0 : Math.min(MAX_DEPTH, 1 + indents.indexOf(u.indent));
    }
    start = end;
  }
}

function promoteTitle(units: readonly Unit[]): void {
  const first = units[0];
  if (!first || (first.kind !== 'text' && first.kind !== 'h2')) return;
  if (!units.slice(1).some((u) => u.kind === 'h2' || u.kind === 'h3')) return;
  const text = unitText(first);
  if (text.length > TITLE_MAX || /\d/.test(text) || '.!?,'.includes(lastChar(text))) return;
  if (text.split(/\s+/).length > TITLE_MAX_WORDS || isContactLine(text)) return;
  first.kind = 'h1';
}

function render(units: readonly Unit[]): string {
  let out = '';
  units.forEach((u, i) => {
    const text = unitText(u);
    let line: string;
    switch (u.kind) {
      case 'h1':
        line = `# ${text}`;
        break;
      case 'h2':
        line = `## ${text}`;
        break;
      case 'h3':
        line = `### ${text}`;
        break;
      case 'bullet':
        line = `${'  '.repeat(u.depth)}- ${text}`;
        break;
      case 'numbered':
        line = `${'  '.repeat(u.depth)}${u.marker} ${text}`;
        break;
      default:
        line = text;
    }
    if (i > 0) out += isListUnit(u) && isListUnit(units[i - 1]) ? '\n' : '\n\n';
    out += line;
  });
  return out.replace(/\n{3,}/g, '\n\n').trim();
}

export function structureDocumentText(text: string): string {
  const cleaned = cleanDocumentText(text ?? '');
  if (cleaned === '') return '';
  if (looksLikeMarkdown(cleaned)) return cleaned;
  const units: Unit[] = [];
  for (const block of cleaned.split(/\n\n+/)) blockUnits(block, units);
  const merged = mergeDateLines(units);
  assignDepths(merged);
  promoteTitle(merged);
  return render(merged);
}
