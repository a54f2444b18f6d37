// Reading JSON out of model replies, which come fenced, wrapped in prose or cut off by a token
// limit. These readers never throw: what cannot be read is null.

function tryParse(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

function stripFence(text: string): string {
  let t = text.trim();
  if (!t.startsWith('```')) return t;
  const firstBreak = t.indexOf('\n');
  t = firstBreak < 0 ? '' : t.slice(firstBreak + 1);
  const lastFence = t.lastIndexOf('```');
  if (lastFence >= 0) t = t.slice(0, lastFence);
  return t.trim();
}

export function parseJsonFromLLM(text: string | null | undefined): unknown {
  if (!text) return null;
  const t = stripFence(text);

  const whole = tryParse(t);
  if (whole) return whole;

  const open = t.indexOf('{');
  const close = t.lastIndexOf('}');
  if (open >= 0 && close > open) {
    const span = tryParse(t.slice(open, close + 1));
    if (span) return span;
  }

  if (open >= 0) {
    const tail = t.slice(open);
    const repaired = tryParse(repairTruncatedJson(tail));
    if (repaired) return repaired;
    const salvaged = salvageJsonFields(tail);
    if (salvaged && Object.keys(salvaged).length > 0) return salvaged;
  }
  return null;
}

// Closes what a cut-off reply left open: the string it stopped in, then every bracket, the
// innermost first; a trailing comma goes.
export function repairTruncatedJson(text: string): string {
  const closers: string[] = [];
  let inString = false;
  let escaped = false;
  for (const ch of text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (ch === '\\') escaped = true;
      else if (ch === '"') inString = false;
      continue;
    }
    if (ch === '"') inString = true;
    else if (ch === '{') closers.push('}');
    else if (ch === '[') closers.push(']');
    else if ((ch === '}' || ch === ']') && closers[closers.length - 1] === ch) closers.pop();
  }
  let out = text;
  if (inString) out += '"';
  out = out.replace(/,\s*$/, '');
  return out + closers.reverse().join('');
}

// The fields of a grading reply that can still be found in text that is not JSON.
export function salvageJsonFields(text: string): Record<string, unknown> | null {
  const out: Record<string, unknown> = {};
  const passed = /passed"?\s*:\s*(true|false)\b/i.exec(text);
  if (passed) out.passed = passed[1]!.toLowerCase() === 'true';
  const score = /score"?\s*:\s*(-?\d+(?:\.\d+)?)/.exec(text);
  if (score) out.score = Number(score[1]);
  const feedback = extractJsonString(text, 'feedback');
  if (feedback !== null) out.feedback = feedback;
  const modelAnswer = extractJsonString(text, 'modelAnswer') ?? extractJsonString(text, 'model_answer');
  if (modelAnswer !== null) out.modelAnswer = modelAnswer;
  for (const key of ['strengths', 'improvements', 'hints', 'hintDiagrams']) {
    const list = extractJsonStringArray(text, key);
    if (list !== null) out[key] = list;
  }
  return Object.keys(out).length > 0 ? out : null;
}

const STRING_ESCAPES: Readonly<Record<string, string>> = { n: '\n', r: '\r', t: '\t', '"': '"', '\\': '\\', '/': '/' };

// The position just after `"key"` and the ":" that follows it, or -1.
function afterKey(text: string, key: string): number {
  const at = text.indexOf(`"${key}"`);
  if (at < 0) return -1;
  const colon = text.indexOf(':', at + key.length + 2);
  return colon < 0 ? -1 : colon + 1;
}

export function extractJsonString(text: string, key: string): string | null {
  let i = afterKey(text, key);
  if (i < 0) return null;
  while (i < text.length && /\s/.test(text[i]!)) i++;
  if (text[i] !== '"') return null;
  i++;
  let out = '';
  while (i < text.length) {
    const ch = text[i]!;
    if (ch === '\\') {
      const next = text[i + 1];
      if (next === undefined) break;
      out += STRING_ESCAPES[next] ?? next;
      i += 2;
      continue;
    }
    if (ch === '"') return out;
    out += ch;
    i++;
  }
  // Cut off by the end of the reply: worth keeping only when something was said.
  return out.trim() !== '' ? out : null;
}

export function extractJsonStringArray(text: string, key: string): string[] | null {
  const start = afterKey(text, key);
  if (start < 0) return null;
  const open = text.indexOf('[', start);
  if (open < 0) return null;
  const items: string[] = [];
  let i = open + 1;
  for (;;) {
    while (i < text.length && /[\s,]/.test(text[i]!)) i++;
    if (i >= text.length || text[i] !== '"') break;
    i++;
    let item = '';
    while (i < text.length && text[i] !== '"') {
      if (text[i] === '\\' && i + 1 < text.length) {
        const next = text[i + 1]!;
        item += next === 'n' ? '\n' : next;
        i += 2;
      } else {
        item += text[i];
        i++;
      }
    }
    i++; // the closing quote (or past the end)
    const trimmed = item.trim();
    if (trimmed !== '') items.push(trimmed);
  }
  return items.length > 0 ? items : null;
}
