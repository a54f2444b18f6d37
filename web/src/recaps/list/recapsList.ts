// The recaps list: which conversations show for a search and a date range, their grouping by
// day, and the marking of the query in titles and snippets.
import dayjs from 'dayjs';
import type { ConversationSummary } from '../../data';
import { inRange, type DateRange } from './dateRange';

export const PAGE_SIZE = 30;

export function filterConversations(
  conversations: readonly ConversationSummary[],
  query: string,
  snippets: ReadonlyMap<string, string>,
  range: DateRange,
): ConversationSummary[] {
  const q = query.trim().toLowerCase();
  return conversations
    .filter((c) => (q === '' || (c.title ?? '').toLowerCase().includes(q) || snippets.has(c.id)) && inRange(c.updatedAt, range))
    .sort((a, b) => b.updatedAt - a.updatedAt);
}

export interface DayGroup {
  key: string;
  label: string;
  rows: ConversationSummary[];
}

// Rows (newest first) under their local day, "ddd, MMM D".
export function groupByDay(rows: readonly ConversationSummary[]): DayGroup[] {
  const groups: DayGroup[] = [];
  for (const row of rows) {
    const day = dayjs(row.updatedAt);
    const key = day.format('YYYY-MM-DD');
    let group = groups.at(-1);
    if (!group || group.key !== key) {
      group = { key, label: day.format('ddd, MMM D'), rows: [] };
      groups.push(group);
    }
    group.rows.push(row);
  }
  return groups;
}

export interface Mark {
  text: string;
  marked: boolean;
}

// The text cut around every case-insensitive occurrence of the whole (trimmed) query.
export function markQuery(text: string, query: string): Mark[] {
  const q = query.trim().toLowerCase();
  if (q === '' || text === '') return [{ text, marked: false }];
  const lower = text.toLowerCase();
  // Lower-casing may change lengths ("İ"); then no marks rather than wrong ones.
  if (lower.length !== text.length) return [{ text, marked: false }];
  const out: Mark[] = [];
  let at = 0;
  for (let i = lower.indexOf(q); i >= 0; i = lower.indexOf(q, i + q.length)) {
    if (i > at) out.push({ text: text.slice(at, i), marked: false });
    out.push({ text: text.slice(i, i + q.length), marked: true });
    at = i + q.length;
  }
  if (at < text.length) out.push({ text: text.slice(at), marked: false });
  return out;
}

export function deletePrompt(count: number): string {
  return `Delete ${count} conversation${count === 1 ? '' : 's'}?`;
}
