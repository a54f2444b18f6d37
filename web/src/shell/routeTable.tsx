// The route table of the routed windows. Both routed roots know every route; the overlay loads
// its bar up front and the dashboard pages on demand, the dashboard the reverse, so neither
// window parses the other's screens before it needs them.
import { Navigate, type RouteObject } from 'react-router';
import { PATHS } from './routes';
import { NotFoundPage, RouteErrorPage } from './frame/ErrorPages';

type Page = () => Promise<React.ComponentType>;

// Page modules by route; each `import()` is a chunk of its own.
const pages = {
  dashboard: () => import('./home/HomePage').then((m) => m.HomePage),
  profile: () => import('../personas').then((m) => m.ProfilePage),
  chats: () => import('./recaps/list/RecapsPage').then((m) => m.RecapsPage),
  chatView: () => import('./recaps/view/View').then((m) => m.View),
  personas: () => import('../personas').then((m) => m.PersonasPage),
  memory: () => import('../documents').then((m) => m.FilesPage),
  interviewPractice: () => import('../practice').then((m) => m.InterviewPracticePage),
  tutorials: () => import('../tutorials').then((m) => m.TutorialsPage),
  tutorialTrack: () => import('../tutorials').then((m) => m.TutorialsPage),
  tutorialLesson: () => import('../tutorials').then((m) => m.TutorialsPage),
  shortcuts: () => import('./settings/ShortcutsPage').then((m) => m.ShortcutsPage),
  screenshot: () => import('../copilot').then((m) => m.ScreenshotSettingsPage),
  settings: () => import('./settings/SettingsPage').then((m) => m.SettingsPage),
  reportBug: () => import('./bugReport/ReportBug').then((m) => m.ReportBug),
  audio: () => import('./settings/AudioPage').then((m) => m.AudioPage),
  responses: () => import('./settings/ResponsesPage').then((m) => m.ResponsesPage),
} satisfies Record<string, Page>;

function lazyPage(load: Page): RouteObject['lazy'] {
  return async () => ({ Component: await load() });
}

export interface RootParts {
  // Given when the root holds the piece up front; otherwise it is loaded when first shown.
  overlay?: React.ComponentType;
  frame?: React.ComponentType;
  login?: React.ComponentType;
}

const loadOverlay = () => import('./overlay/App').then((m) => m.App);
const loadFrame = () => import('./frame/DashboardLayout').then((m) => m.DashboardLayout);
const loadLogin = () => import('./frame/LoginPage').then((m) => m.LoginPage);

function piece(component: React.ComponentType | undefined, load: Page): Pick<RouteObject, 'Component' | 'lazy'> {
  return component ? { Component: component } : { lazy: lazyPage(load) };
}

export function buildRoutes(parts: RootParts): RouteObject[] {
  const framed: RouteObject[] = Object.entries(pages).map(([name, load]) => ({
    path: PATHS[name as keyof typeof pages],
    lazy: lazyPage(load),
  }));
  return [
    {
      errorElement: <RouteErrorPage />,
      children: [
        { path: PATHS.overlay, ...piece(parts.overlay, loadOverlay) },
        // The window loads "index.html"; that path is the root.
        { path: '/index.html', element: <Navigate to={PATHS.overlay} replace /> },
        { path: PATHS.login, ...piece(parts.login, loadLogin) },
        { ...piece(parts.frame, loadFrame), children: framed },
        { path: '*', Component: NotFoundPage },
      ],
    },
  ];
}
