// The tag with which a live answer begins: whether to say anything, under which heading, and
// about what. It is read on the whole text received so far, so it must tell "not yet decidable"
// (the first characters of a tag) from a decision.

export type TriageMode = 'answer' | 'note' | 'action' | 'ask';
export type TriageDecision = TriageMode | 'skip';

export type TriageResult = { status: 'pending' } | { status: 'resolved'; mode: TriageDecision; topic?: string; body: string };

export const TAG_TO_MODE: Readonly<Record<string, TriageDecision>> = {
  ANSWER: 'answer',
  NOTE: 'note',
  ACTION: 'action',
  ASK: 'ask',
  SKIP: 'skip',
  REPLY: 'answer',
  QUESTION: 'ask',
  ASKS: 'ask',
  NOTES: 'note',
  ACTIONS: 'action',
  TODO: 'action',
  'NEXT STEP': 'action',
  SILENT: 'skip',
  NONE: 'skip',
};

const TAG_NAMES = Object.keys(TAG_TO_MODE);

export const TRIAGE_LABELS: Readonly<Record<TriageMode, string>> = {
  answer: 'Suggested reply',
  note: 'Worth noting',
  action: 'Action item',
  ask: 'Questions to ask',
};

export const MAX_TOPIC_CHARS = 56;

function isTagName(name: string): boolean {
  return Object.prototype.hasOwnProperty.call(TAG_TO_MODE, name);
}

// `text` begins with "[" and has no "]" yet: could it still become a known tag?
export function isUnterminatedTag(text: string): boolean {
  const rest = text.startsWith('[') ? text.slice(1) : text;
  const colon = rest.indexOf(':');
  if (colon >= 0) return isTagName(rest.slice(0, colon).trim().toUpperCase());
  const start = rest.trim().toUpperCase();
  return start === '' || TAG_NAMES.some((name) => name.startsWith(start));
}

const LEADING = /^["'‘’“”([\s]+/;
const TRAILING = /["'‘’“”)\]\s.:;,—–-]+$/;

// The topic of a tag, cleaned of quotes, brackets and trailing punctuation; nothing when empty or
// when it is itself a tag name; cut to fit the heading.
export function sanitizeTopic(text: string): string | undefined {
  let topic = text.replace(/\s+/g, ' ').trim();
  for (let round = 0; round < 4; round++) {
    const next = topic.replace(LEADING, '').replace(TRAILING, '');
    if (next === topic) break;
    topic = next;
  }
  if (topic === '' || isTagName(topic.toUpperCase())) return undefined;
  if (topic.length > MAX_TOPIC_CHARS) topic = `${topic.slice(0, MAX_TOPIC_CHARS - 1)}…`;
  return topic;
}

// What follows the tag, without the separator between the two. A "-" is content (a first
// bullet, the sign of "-5%"), so only blanks, a colon or a dash used as separator go.
function bodyAfterTag(rest: string): string {
  return rest.replace(/^\s*(?:[:—]\s*)?/, '');
}

export function readTriage(text: string): TriageResult {
  const s = text.replace(/^\s+/, '');
  if (s === '') return { status: 'pending' };

  if (s.startsWith('[')) {
    const close = s.indexOf(']');
    if (close < 0) {
      return isUnterminatedTag(s) ? { status: 'pending' } : { status: 'resolved', mode: 'answer', body: s };
    }
    const tag = s.slice(1, close);
    const colon = tag.indexOf(':');
    const name = (colon >= 0 ? tag.slice(0, colon) : tag).trim().toUpperCase();
    const mode = TAG_TO_MODE[name];
    if (!mode) return { status: 'resolved', mode: 'answer', body: s };
    const result: TriageResult = { status: 'resolved', mode, body: bodyAfterTag(s.slice(close + 1)) };
    if (colon >= 0) {
      const topic = sanitizeTopic(tag.slice(colon + 1));
      if (topic !== undefined) result.topic = topic;
    }
    return result;
  }

  const word = s.toUpperCase().replace(/[.!,\s]+$/, '');
  if (word === 'SKIP') return { status: 'resolved', mode: 'skip', body: '' };
  if ('SKIP'.startsWith(word)) return { status: 'pending' };
  return { status: 'resolved', mode: 'answer', body: s };
}

const FENCE = /^\s*(```|~~~)/;
const LINE_TAG = /^(\s*)\[([^\]\n]*)\]/;

function tagNameOf(inside: string): string {
  const colon = inside.indexOf(':');
  return (colon >= 0 ? inside.slice(0, colon) : inside).trim().toUpperCase();
}

export interface StripOptions {
  // The text is still streaming: a line that may yet become a tag is held back.
  partial?: boolean;
}

// An answer as it is shown: without the triage tags a model writes when it copies the live
// format (a bare "[SKIP]" or "SKIP", "[ANSWER: topic]" in front of the reply, or in front of a
// later line). Code blocks are left as they are.
export function stripTriageTags(text: string, { partial = false }: StripOptions = {}): string {
  const whole = text.trim();
  const word = whole.toUpperCase().replace(/[.!,\s]+$/, '');
  if (word === 'SKIP' || (partial && whole !== '' && 'SKIP'.startsWith(word))) return '';

  const lines = text.split('\n');
  const kept: string[] = [];
  let fenced = false;
  lines.forEach((line, i) => {
    if (FENCE.test(line)) {
      fenced = !fenced;
      kept.push(line);
      return;
    }
    if (fenced) {
      kept.push(line);
      return;
    }
    const last = i === lines.length - 1;
    if (partial && last && /^\s*\[[^\]]*$/.test(line) && isUnterminatedTag(line.trim())) return;
    const tag = LINE_TAG.exec(line);
    if (!tag || !isTagName(tagNameOf(tag[2] ?? ''))) {
      kept.push(line);
      return;
    }
    const rest = bodyAfterTag(line.slice(tag[0].length));
    if (rest.trim() !== '') kept.push((tag[1] ?? '') + rest);
  });
  return kept.join('\n').replace(/^\s*\n/, '');
}
