// Repairs the math notation language models write so that the renderer, which reads only double
// dollar signs as math, shows it: \[...\] and bracketed TeX become display blocks, \(...\) inline
// math. Code is never touched, and a text without math markers is returned as it is.

// TeX commands that mark a bracketed text as math; le and ge only as whole words, since \left
// and \geq are commands of their own.
export const MATH_MACRO = [
  'frac',
  'dfrac',
  'tfrac',
  'text',
  'mathrm',
  'times',
  'approx',
  'cdot',
  'div',
  'sum',
  'prod',
  'int',
  'sqrt',
  'leq',
  'geq',
  'neq',
  'le',
  'ge',
  'pm',
  'infty',
  'log',
  'ln',
  'left',
  'right',
  'begin',
  'end',
  'alpha',
  'beta',
  'gamma',
  'delta',
  'theta',
  'lambda',
  'mu',
  'sigma',
  'pi',
  'Delta',
  'Omega',
] as const;

const TRIGGER = /\\\[|\\\(|\\(?:frac|text|approx|times|cdot|sum|sqrt)/;
const MACRO = new RegExp(`\\\\(?:${MATH_MACRO.filter((m) => m !== 'le' && m !== 'ge').join('|')}|(?:le|ge)(?![A-Za-z]))`);

const FENCE = /(^|\n)(```|~~~)[^\n]*\n[\s\S]*?(?:\n\2[^\n]*(?=\n|$)|$)/g;
const INLINE_CODE = /(`+)(?!`)[\s\S]*?(?<!`)\1(?!`)/g;

function display(content: string): string {
  return `\n\n$$\n${content.trim()}\n$$\n\n`;
}

export function normalizeMath(text: string): string {
  if (!TRIGGER.test(text)) return text;
  const kept: string[] = [];
  const keep = (s: string) => {
    kept.push(s);
    return `\uE000${kept.length - 1}\uE000`;
  };
  let out = text.replace(FENCE, (m, lead: string) => lead + keep(m.slice(lead.length)));
  out = out.replace(INLINE_CODE, keep);
  out = out.replace(/\\\[([\s\S]*?)\\\]/g, (_m, c: string) => display(c));
  out = out.replace(/\\\(([\s\S]*?)\\\)/g, (_m, c: string) => `$$${c.trim()}$$`);
  out = out.replace(/\[([^[\]]*)\]/g, (m, c: string) => (MACRO.test(c) ? display(c) : m));
  return out.replace(/\uE000(\d+)\uE000/g, (_m, i: string) => kept[Number(i)] ?? '');
}
