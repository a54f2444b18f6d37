// The route paths of the routed windows, from the table the back end also reads (it opens the
// dashboard at `DASHBOARD_START`).
import table from '../../../config/routes.json';

export const PATHS = table.paths;
export type RouteName = keyof typeof PATHS;
export const DASHBOARD_START: string = table.dashboardStart;

// Paths under the dashboard frame: everything from "/dashboard" down in the table.
export const FRAMED_ROUTES: readonly RouteName[] = [
  'dashboard',
  'profile',
  'chats',
  'chatView',
  'personas',
  'memory',
  'interviewPractice',
  'tutorials',
  'tutorialTrack',
  'tutorialLesson',
  'shortcuts',
  'screenshot',
  'settings',
  'reportBug',
  'audio',
  'responses',
];
