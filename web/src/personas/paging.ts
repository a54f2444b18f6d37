// One page of a list: the page asked for, clamped into the pages the list has (a list that
// shrank under the user never leaves them on an empty page past the end).
export interface PageOf<T> {
  items: T[];
  page: number;
  pages: number;
  // 1-based positions of the first and last item shown (0 and 0 for an empty list).
  first: number;
  last: number;
  total: number;
}

export const PAGE_SIZE = 8;

export function clampPage(page: number, total: number, perPage = PAGE_SIZE): number {
  const pages = Math.max(1, Math.ceil(total / perPage));
  if (!Number.isFinite(page)) return 1;
  return Math.min(Math.max(1, Math.floor(page)), pages);
}

export function pageOf<T>(items: readonly T[], page: number, perPage = PAGE_SIZE): PageOf<T> {
  const total = items.length;
  const pages = Math.max(1, Math.ceil(total / perPage));
  const current = clampPage(page, total, perPage);
  const start = (current - 1) * perPage;
  const shown = items.slice(start, start + perPage);
  return {
    items: shown,
    page: current,
    pages,
    first: shown.length ? start + 1 : 0,
    last: start + shown.length,
    total,
  };
}

// The header of the templates list: a count with one page, the range shown with more.
export function templateCountLabel(p: PageOf<unknown>): string {
  if (p.pages <= 1) return `${p.total} ${p.total === 1 ? 'template' : 'templates'}`;
  return `Showing ${p.first}–${p.last} of ${p.total}`;
}
