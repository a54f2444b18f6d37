// The dashboard's pages by route, each loaded on demand, and the page a path opens. Kept apart
// from the route table (and from the router) so the entry can start a window's first page while
// the window's root is still loading.
import { PATHS, type RouteName } from '../app';

export type PageLoader = () => Promise<React.ComponentType>;
// The routes inside the dashboard frame: every one but the overlay bar and the sign-in page.
export type FramedRoute = Exclude<RouteName, 'overlay' | 'login'>;

// Each `import()` is a chunk of its own. A feature's page comes through a module in ./pages that
// names that page alone: an `import()` of the feature's index would need every export of it at
// once, and since the windows' first load imports that index too, every page of the feature
// would come with the first load.
export const PAGES = {
  dashboard: () => import('./pages/home').then((m) => m.HomePage),
  profile: () => import('./pages/profile').then((m) => m.ProfilePage),
  chats: () => import('./pages/recaps').then((m) => m.RecapsPage),
  chatView: () => import('./pages/recapView').then((m) => m.RecapView),
  personas: () => import('./pages/personas').then((m) => m.PersonasPage),
  memory: () => import('./pages/files').then((m) => m.FilesPage),
  interviewPractice: () => import('./pages/interviewPractice').then((m) => m.InterviewPracticePage),
  tutorials: () => import('./pages/tutorials').then((m) => m.TutorialsPage),
  tutorialTrack: () => import('./pages/tutorials').then((m) => m.TutorialsPage),
  tutorialLesson: () => import('./pages/tutorials').then((m) => m.TutorialsPage),
  shortcuts: () => import('./settings/ShortcutsPage').then((m) => m.ShortcutsPage),
  screenshot: () => import('./settings/ScreenshotConfigs').then((m) => m.ScreenshotSettingsPage),
  settings: () => import('./settings/SettingsPage').then((m) => m.SettingsPage),
  reportBug: () => import('./bugReport/ReportBug').then((m) => m.ReportBug),
  audio: () => import('./settings/AudioPage').then((m) => m.AudioPage),
  responses: () => import('./settings/ResponsesPage').then((m) => m.ResponsesPage),
} satisfies Record<FramedRoute, PageLoader>;

const segments = (path: string) => path.split('/').filter((s) => s.length > 0);

// The framed route whose path matches `pathname` as the router matches it (letter case aside,
// a ":name" segment takes any one segment), or null.
export function framedRouteOf(pathname: string): FramedRoute | null {
  const got = segments(pathname).map((s) => s.toLowerCase());
  for (const name of Object.keys(PAGES) as FramedRoute[]) {
    const want = segments(PATHS[name]);
    if (want.length === got.length && want.every((s, i) => s.startsWith(':') || s.toLowerCase() === got[i])) return name;
  }
  return null;
}

// Starts loading the page `pathname` opens, if it is a dashboard page; the router's own load of
// it then finds the chunk there (or reports its failure itself).
export function preloadPage(pathname: string): void {
  const route = framedRouteOf(pathname);
  if (route) PAGES[route]().catch(() => {});
}
