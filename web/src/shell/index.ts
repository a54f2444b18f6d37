// The top of the interface: it starts the root of the window the page runs in, from the page of
// the window's kind or from the page any window may load. The shell composes the features and
// nothing imports it but the pages' entries.
export { startDashboardWindow } from './startDashboard';
export { startOverlayWindow } from './startOverlay';
export { startSelectionWindow } from './startSelection';
export { startWindow } from './start';
