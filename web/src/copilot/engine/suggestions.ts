// Follow-up questions a model proposes for a conversation, read from its JSON reply.

export interface Suggestion {
  label: string;
  prompt: string;
}

export const MAX_SUGGESTIONS = 5;

// The reply trimmed, a leading fence (with or without "json") and a trailing one removed, the
// span from the first "[" to the last "]" parsed; items with a text label and prompt kept.
export function parseSuggestions(reply: string): Suggestion[] {
  const text = reply
    .trim()
    .replace(/^```(?:json)?\s*/i, '')
    .replace(/\s*```$/, '');
  const open = text.indexOf('[');
  const close = text.lastIndexOf(']');
  if (open < 0 || close <= open) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text.slice(open, close + 1));
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const out: Suggestion[] = [];
  for (const item of parsed) {
    if (!item || typeof item !== 'object') continue;
    const { label, prompt } = item as { label?: unknown; prompt?: unknown };
    if (typeof label !== 'string' || typeof prompt !== 'string') continue;
    const l = label.trim();
    const p = prompt.trim();
    if (l === '' || p === '') continue;
    out.push({ label: l, prompt: p });
    if (out.length === MAX_SUGGESTIONS) break;
  }
  return out;
}

export const SUGGESTION_FORMAT = '[{"label":"the question, <= 9 words, ends with ?","prompt":"the same question, optionally expanded, for the assistant to answer"}]';

export const LIVE_INSIGHTS_PROMPT = `You are watching a live conversation. Propose 3-5 short, natural follow-up questions tailored to this conversation that the user might want answered right now, answerable from the conversation itself or from general knowledge. Return ONLY a compact JSON array, no prose, no code fences, in exactly this form: ${SUGGESTION_FORMAT}`;

export const CHAT_SUGGESTIONS_PROMPT = `From this conversation, produce 3-5 SHORT, natural follow-up questions the user might want answered next, tailored to it. Return ONLY a compact JSON array, no prose, no code fences: ${SUGGESTION_FORMAT}`;
