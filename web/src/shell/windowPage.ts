// Which root a window shows, decided by its label alone.

export const SELECTION_LABEL_PREFIX = 'capture-overlay-';
export const MAIN_LABEL = 'main';
export const DASHBOARD_LABEL = 'dashboard';

export type WindowKind = 'overlay' | 'dashboard' | 'selection';

// An unreadable label counts as the overlay "main".
export function effectiveLabel(label: string | null | undefined): string {
  return label && label.length > 0 ? label : MAIN_LABEL;
}

// Selection overlays show the region-selection page alone; the dashboard its own root; every
// other window (the overlay bar, windows a test driver opens) the overlay's root. Both routed
// roots know every route, they differ in what they load up front.
export function windowKind(label: string | null | undefined): WindowKind {
  const l = effectiveLabel(label);
  if (l.startsWith(SELECTION_LABEL_PREFIX)) return 'selection';
  return l === DASHBOARD_LABEL ? 'dashboard' : 'overlay';
}

// The monitor a selection window covers: the third "-"-separated piece of its label as a
// base-10 integer, 0 when that piece is not a number.
export function selectionMonitorIndex(label: string | null | undefined): number {
  const piece = effectiveLabel(label).split('-')[2] ?? '';
  const n = Number.parseInt(piece, 10);
  return Number.isNaN(n) || n < 0 ? 0 : n;
}
