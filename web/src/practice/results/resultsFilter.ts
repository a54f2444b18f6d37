// Searching the saved results by text and by a range of days.
import type { InterviewResult } from './types';

// Midnight of a "YYYY-MM-DD" day in local time, or null.
function midnight(day: string, offsetDays = 0): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day.trim());
  if (!m) return null;
  const t = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]) + offsetDays).getTime();
  return Number.isFinite(t) ? t : null;
}

// The range from the first day's midnight to the end of the last day, both inclusive. The end is
// the next day's midnight less 1 ms, so a day of 23 or 25 hours (the clocks changing) is whole.
export function dayRange(from: string, to: string): { start: number | null; end: number | null } {
  const next = midnight(to, 1);
  return { start: midnight(from), end: next === null ? null : next - 1 };
}

export function resultMatches(result: InterviewResult, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  const texts = [result.templateTitle, result.assessment.overallSummary, ...result.assessment.questions.flatMap((x) => [x.question, x.answer])];
  return texts.some((t) => t.toLowerCase().includes(q));
}

export function filterResults(
  results: readonly InterviewResult[],
  { query = '', from = '', to = '' }: { query?: string; from?: string; to?: string },
): InterviewResult[] {
  const { start, end } = dayRange(from, to);
  return results.filter((r) => resultMatches(r, query) && (start === null || r.createdAt >= start) && (end === null || r.createdAt <= end));
}
