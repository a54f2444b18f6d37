// The application frame: the roots per window, routes, the dashboard frame and its pages, the
// overlay bar and the selection page.
export { startWindow } from './start';
export { PATHS, DASHBOARD_START, type RouteName } from './routes';
