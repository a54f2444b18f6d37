// Which page a window shows, decided by its label alone.

export const SELECTION_LABEL_PREFIX = 'capture-overlay-';
export const MAIN_LABEL = 'main';
export const DASHBOARD_LABEL = 'dashboard';

export type WindowPage = 'selection' | 'routed';

// An unreadable label counts as the overlay "main".
export function effectiveLabel(label: string | null | undefined): string {
  return label && label.length > 0 ? label : MAIN_LABEL;
}

export function pageForLabel(label: string | null | undefined): WindowPage {
  return effectiveLabel(label).startsWith(SELECTION_LABEL_PREFIX) ? 'selection' : 'routed';
}

// The monitor a selection window covers: the third "-"-separated piece of its label as a
// base-10 integer, 0 when that piece is not a number.
export function selectionMonitorIndex(label: string | null | undefined): number {
  const piece = effectiveLabel(label).split('-')[2] ?? '';
  const n = Number.parseInt(piece, 10);
  return Number.isNaN(n) || n < 0 ? 0 : n;
}
