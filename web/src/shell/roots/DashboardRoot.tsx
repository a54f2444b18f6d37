import { startPrompts } from '../../ai';
import { startBackendClient } from '../../backend';
import { startDataLayer } from '../../data';
import { startPersonas } from '../../personas';
import { DashboardLayout, LoginPage } from '../frame';
import { startRecaps } from '../../recaps';
import { defineWindow, startInBackground } from './mount';
import { RoutedRoot } from './RoutedRoot';

// The dashboard window holds its frame and the sign-in page up front; each page loads on demand.
export function DashboardRoot({ initialPath }: { initialPath?: string }) {
  return <RoutedRoot parts={{ frame: DashboardLayout, login: LoginPage }} initialPath={initialPath} />;
}

export const DASHBOARD_WINDOW = defineWindow((_label, initialPath) => <DashboardRoot initialPath={initialPath} />, {
  // The hosted backend's client starts loading: the frame shows its page once the sign-in state
  // has read the session.
  beforeRender: startBackendClient,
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
