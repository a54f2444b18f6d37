import { SELECTION_WINDOW } from './roots';
import { startOwnPage } from './start';

// The entry of the selection window's own page.
export const startSelectionWindow = (container: HTMLElement) => startOwnPage('selection', SELECTION_WINDOW, container);
