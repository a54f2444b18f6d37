import { startPrompts } from '../../ai';
import { startSessionRead } from '../../backend';
import { startDataLayer } from '../../data';
import { startPersonas } from '../../personas';
import { DashboardLayout, LoginPage } from '../frame';
import { RecapsPage, readHistoryEarly, startRecaps } from '../../recaps';
import { framedRouteOf } from '../routePages';
import type { RootParts } from '../routeTable';
import { defineWindow, startInBackground } from './mount';
import { RoutedRoot } from './RoutedRoot';

// The dashboard window holds its frame, the sign-in page and the page it opens at (its start
// route) up front, so its first routed frame comes without waiting on a chunk; every other page
// loads on demand.
export const DASHBOARD_PARTS: RootParts = { frame: DashboardLayout, login: LoginPage, pages: { chats: RecapsPage } };

export function DashboardRoot({ initialPath }: { initialPath?: string }) {
  return <RoutedRoot parts={DASHBOARD_PARTS} initialPath={initialPath} />;
}

export const DASHBOARD_WINDOW = defineWindow((_label, initialPath) => <DashboardRoot initialPath={initialPath} />, {
  // The frame shows nothing of its own before the sign-in state knows the session, so the page
  // reads the session before the first render; the start page's list of conversations is read
  // beside it.
  beforeRender: () => {
    startSessionRead();
    if (framedRouteOf(window.location.pathname) === 'chats') void readHistoryEarly();
  },
  // The data layer, the copilot's prompt texts (the window shows no overlay bar, so none of the
  // live engine), personas, and in the background the document memory and the lesson code
  // runners.
  afterMount: () => {
    startDataLayer('dashboard');
    startPrompts();
    startPersonas();
    // The review prompts' texts, before a recap page's first review.
    startRecaps();
    startInBackground();
  },
});
