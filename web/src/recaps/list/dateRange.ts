// Date ranges of the recaps list: the presets, the picker's label and calendar, and the clicks
// that make a range. Days are the web view's local days.
import dayjs, { type Dayjs } from 'dayjs';

export interface DateRange {
  from: Date | null;
  to: Date | null;
}

export const ALL_TIME: DateRange = { from: null, to: null };

export interface Preset {
  label: string;
  range: DateRange;
}

function span(from: Dayjs, to: Dayjs): DateRange {
  return { from: from.startOf('day').toDate(), to: to.endOf('day').toDate() };
}

export function presets(now: Date): Preset[] {
  const today = dayjs(now);
  return [
    { label: 'All time', range: ALL_TIME },
    { label: 'Today', range: span(today, today) },
    { label: 'Yesterday', range: span(today.subtract(1, 'day'), today.subtract(1, 'day')) },
    { label: 'Last 7 days', range: span(today.subtract(6, 'day'), today) },
    { label: 'Last 30 days', range: span(today.subtract(29, 'day'), today) },
    { label: 'This month', range: span(today.startOf('month'), today) },
    { label: 'This year', range: span(today.startOf('year'), today) },
  ];
}

function sameDay(a: Date | null, b: Date | null): boolean {
  if (a === null || b === null) return a === b;
  return dayjs(a).isSame(b, 'day');
}

const DAY = 'MMM D, YYYY';

export function rangeLabel(range: DateRange, now: Date): string {
  const { from, to } = range;
  if (!from && !to) return 'All time';
  const preset = presets(now).find((p) => p.range.from && sameDay(p.range.from, from) && sameDay(p.range.to, to));
  if (preset) return preset.label;
  if (from && to) return sameDay(from, to) ? dayjs(from).format(DAY) : `${dayjs(from).format('MMM D')} – ${dayjs(to).format(DAY)}`;
  if (from) return `From ${dayjs(from).format(DAY)}`;
  return `Until ${dayjs(to).format(DAY)}`;
}

// Whether a time lies within the range, both bounds included.
export function inRange(ms: number, range: DateRange): boolean {
  if (range.from && ms < range.from.getTime()) return false;
  if (range.to && ms > range.to.getTime()) return false;
  return true;
}

// The 42 days the calendar shows for a month: from the Sunday of the week holding its 1st.
export function calendarDays(month: Date): Date[] {
  const first = dayjs(month).startOf('month');
  const start = first.subtract(first.day(), 'day');
  return Array.from({ length: 42 }, (_, i) => start.add(i, 'day').toDate());
}

// The month the calendar opens on: the end's, else the start's, else this one.
export function openingMonth(range: DateRange, now: Date): Date {
  return dayjs(range.to ?? range.from ?? now)
    .startOf('month')
    .toDate();
}

// A click on a day: a new range starting there when there is no start or the range is complete;
// before the start, that day to the start; else the range ends there.
export function clickDay(range: DateRange, day: Date): DateRange {
  const d = dayjs(day);
  if (!range.from || range.to) return { from: d.startOf('day').toDate(), to: null };
  if (d.isBefore(range.from, 'day')) return { from: d.startOf('day').toDate(), to: dayjs(range.from).endOf('day').toDate() };
  return { from: range.from, to: d.endOf('day').toDate() };
}

export function footerText(range: DateRange, now: Date): string {
  if (!range.from) return range.to ? rangeLabel(range, now) : 'Pick a start date';
  if (!range.to) return `${dayjs(range.from).format(DAY)} · pick end date`;
  return rangeLabel(range, now);
}
