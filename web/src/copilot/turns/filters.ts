// The text rules that decide what the live copilot takes as speech and what it answers: real
// transcripts against noise and hallucinations, acknowledgement-only and repeated turns, and
// the microphone picking up the other side.
import { safeLocalStorage, STORAGE_KEYS, type Message } from '../../data';

export const HALLUCINATION_PHRASES: readonly string[] = [
  '怎么了？需要帮助吗？',
  '谢谢观看',
  '请不吝点赞',
  '订阅',
  '字幕',
  '明镜与点点栏目',
  'thank you for watching',
  'thanks for watching',
  'subtitles by',
  'please subscribe',
  'ご視聴ありがとうございました',
  '시청해주셔서 감사합니다',
];

export const LATIN_STT_LANGUAGES: readonly string[] = ['en', 'es', 'fr', 'de', 'pt', 'it', 'nl'];
const CJK_SHARE_LIMIT = 0.3;

export function sttLanguage(): string {
  return safeLocalStorage.getItem(STORAGE_KEYS.STT_LANGUAGE) || 'en';
}

function cjkShare(text: string): number {
  const chars = [...text.replace(/\s+/g, '')];
  if (chars.length === 0) return 0;
  const cjk = chars.filter((c) => /[\u3400-\u9FFF\u3040-\u30FF\uAC00-\uD7AF]/.test(c)).length;
  return cjk / chars.length;
}

export function isLikelyHallucination(text: string, language: string = sttLanguage()): boolean {
  const lower = text.toLowerCase();
  if (HALLUCINATION_PHRASES.some((phrase) => lower.includes(phrase))) return true;
  return LATIN_STT_LANGUAGES.includes(language) && cjkShare(text) > CJK_SHARE_LIMIT;
}

// Whether a transcription result is speech worth keeping. Only the transcription tool's own
// "Error:" and "Warning:" lines count as errors; speech that merely begins with the word
// ("Error budgets matter here") is real.
export function isRealTranscription(text: string, language: string = sttLanguage()): boolean {
  const t = (text ?? '').trim();
  if (t === '') return false;
  if (/no transcription found|stt error/i.test(t)) return false;
  if (/^(error|warning)\s*:/i.test(t)) return false;
  return !isLikelyHallucination(t, language);
}

// --- Turn prefilter ---

export const ACK_MAX_WORDS = 5;
export const ACK_TOKENS: ReadonlySet<string> = new Set(
  (
    'a absolutely actually ah aha alright amazing and anyway awesome bye certainly cool correct course definitely enough ' +
    'exactly fair fine for get good goodbye got great ha haha hello hey hi hmm huh i indeed it just k like lovely mean mhm ' +
    'mhmm mm mmhmm mmm morning nah nice no nope oh ok okay okey perfect please really right see sense so sorry sound sounds ' +
    'sure thank thanks thanx thx totally true uh uhhuh uhhum um umm understood very well wow yea yeah yep yes you yup know makes'
  ).split(' '),
);

export function normalizeTurnText(text: string): string {
  return text
    .toLowerCase()
    .replace(/[‘’]/g, "'")
    .replace(/[^a-z0-9'\s]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

function tokens(normalized: string): string[] {
  return normalized === '' ? [] : normalized.split(' ');
}

export function isBackchannel(text: string): boolean {
  if (text.includes('?')) return false;
  const words = tokens(normalizeTurnText(text));
  if (words.length === 0) return true;
  return words.length <= ACK_MAX_WORDS && words.every((w) => ACK_TOKENS.has(w.replace(/-/g, '')));
}

export type PrefilterReason = 'empty' | 'backchannel' | 'duplicate' | 'pass';

export function prefilterTurn(text: string, { previousTurns = [] }: { previousTurns?: readonly string[] } = {}): { pass: boolean; reason: PrefilterReason } {
  if (text.trim() === '') return { pass: false, reason: 'empty' };
  if (isBackchannel(text)) return { pass: false, reason: 'backchannel' };
  const norm = normalizeTurnText(text);
  const duplicate = previousTurns.some((previous) => {
    const p = normalizeTurnText(previous);
    return p === norm || (norm.length >= 24 && p.includes(norm));
  });
  if (duplicate) return { pass: false, reason: 'duplicate' };
  return { pass: true, reason: 'pass' };
}

const QUESTION_WORDS: ReadonlySet<string> = new Set(
  'who what when where why how which whose whom are is was were do does did can could will would should have has had may might shall'.split(' '),
);
const QUESTION_PHRASES = /\b(tell me|walk me through|explain|describe|talk to me about|give me an example|how about)\b/i;

export function looksLikeQuestion(text: string): boolean {
  const t = text.trim();
  if (t.includes('?')) return true;
  const first = tokens(normalizeTurnText(t))[0];
  if (first !== undefined && QUESTION_WORDS.has(first)) return true;
  return QUESTION_PHRASES.test(t);
}

// --- Speaker bleed ---

export const ECHO_MIN_WORDS = 4;
export const ECHO_WINDOW_MS = 12000;
export const ECHO_CONTAINMENT = 0.8;

function echoWords(text: string): string[] {
  return text
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s]/gu, ' ')
    .split(/\s+/)
    .filter((w) => w !== '');
}

// A line the other side was heard saying (not the user, not an answer, not a typed question).
function isOtherSideLine(message: Message): boolean {
  if (message.role !== 'user' || message.origin === 'chat') return false;
  return (message.speaker ?? '').trim() !== 'You';
}

// Whether a microphone line is the other side's voice picked up again: most of its words were
// heard from them within the last few seconds. Only heard lines count, so the user reading the
// suggested reply aloud is not taken for an echo of it.
export function isSpeakerBleed(text: string, messages: readonly Message[], now: number): boolean {
  const words = echoWords(text);
  if (words.length < ECHO_MIN_WORDS) return false;
  return messages.some((message) => {
    if (!isOtherSideLine(message)) return false;
    const age = now - message.timestamp;
    if (age < 0 || age > ECHO_WINDOW_MS) return false;
    const heard = new Set(echoWords(message.content));
    const found = words.filter((w) => heard.has(w)).length;
    return found / words.length >= ECHO_CONTAINMENT;
  });
}
