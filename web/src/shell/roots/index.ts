// Each window kind's root. A window's own page imports its root from here, so that page holds
// that root alone; the page any window may load (index.html) loads the one its label asks for by
// name, as a chunk of its own (start.tsx).
export type { WindowRoot } from './mount';
export { DASHBOARD_WINDOW } from './DashboardRoot';
export { OVERLAY_WINDOW } from './OverlayRoot';
export { SELECTION_WINDOW } from './SelectionRoot';
