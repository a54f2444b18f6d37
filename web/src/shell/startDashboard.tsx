import { DASHBOARD_WINDOW } from './roots';
import { startOwnPage } from './start';

// The entry of the dashboard window's own page.
export const startDashboardWindow = (container: HTMLElement) => startOwnPage('dashboard', DASHBOARD_WINDOW, container);
