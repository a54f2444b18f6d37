import { OVERLAY_WINDOW } from './roots';
import { startOwnPage } from './start';

// The entry of the overlay window's own page.
export const startOverlayWindow = (container: HTMLElement) => startOwnPage('overlay', OVERLAY_WINDOW, container);
