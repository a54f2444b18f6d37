// The home page's figures: conversation activity, practice results, and session lengths.
import dayjs from 'dayjs';
import type { ConversationSummary } from '../data';
import { parseDocBlocks } from '../reference';
import type { PracticeResult } from './practiceResults';

export const SESSION_MAX_MS = 720 * 60 * 1000;
const MINUTE_MS = 60_000;
const WEEK_MS = 7 * 24 * 60 * 60 * 1000;

// "42m", "1h", "1h 30m" for a session of at least a minute and at most SESSION_MAX_MS; else none.
export function sessionLength(createdAt: number, updatedAt: number): string | null {
  const ms = updatedAt - createdAt;
  if (!(ms >= MINUTE_MS && ms <= SESSION_MAX_MS)) return null;
  const minutes = Math.round(ms / MINUTE_MS);
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest > 0 ? `${hours}h ${rest}m` : `${hours}h`;
}

// Enough of a message for the one line a preview shows.
const PREVIEW_SOURCE_CHARS = 2000;
const PREVIEW_CHARS = 300;

// A message (often Markdown: a typed question, a pasted note) as one line of plain text: no
// heading marks, fences, list marks or inline formatting, code lines kept as words.
export function plainPreview(text: string): string {
  const plain = parseDocBlocks(text.slice(0, PREVIEW_SOURCE_CHARS))
    .map((b) => b.text)
    .join(' ');
  const chars = Array.from(plain);
  return chars.length > PREVIEW_CHARS ? chars.slice(0, PREVIEW_CHARS).join('') : plain;
}

export interface ConversationFigures {
  count: number;
  thisWeek: number;
  messages: number;
  // Messages per conversation to one decimal, or null without conversations.
  average: string | null;
  daysActive: number;
}

export function conversationFigures(list: readonly ConversationSummary[], now: number): ConversationFigures {
  const messages = list.reduce((n, c) => n + c.messageCount, 0);
  return {
    count: list.length,
    thisWeek: list.filter((c) => now - c.updatedAt <= WEEK_MS).length,
    messages,
    average: list.length > 0 ? (messages / list.length).toFixed(1) : null,
    daysActive: new Set(list.map((c) => dayjs(c.updatedAt).format('YYYY-MM-DD'))).size,
  };
}

export interface PracticeFigures {
  sessions: number;
  // The mean of the positive overall scores to one decimal, or null when none is positive.
  average: string | null;
  questions: number;
  recent: PracticeResult[];
}

function answered(answer: unknown): boolean {
  return typeof answer === 'string' && answer.trim() !== '' && answer.trim() !== '(skipped)';
}

export function practiceFigures(results: readonly PracticeResult[]): PracticeFigures {
  const scores = results.map((r) => r.overallScore).filter((s) => s > 0);
  return {
    sessions: results.length,
    average: scores.length > 0 ? (scores.reduce((a, b) => a + b, 0) / scores.length).toFixed(1) : null,
    questions: results.reduce((n, r) => n + r.answers.filter(answered).length, 0),
    recent: [...results].sort((a, b) => b.createdAt - a.createdAt).slice(0, 3),
  };
}

export function questionCount(n: number): string {
  return `${n} ${n === 1 ? 'question' : 'questions'}`;
}
