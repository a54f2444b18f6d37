import { startPrompts } from '../../ai';
import { startBackendClient } from '../../backend';
import { startDataLayer } from '../../data';
import { startPersonas } from '../../personas';
import { App } from '../overlay';
import { defineWindow, startInBackground } from './mount';
import { RoutedRoot } from './RoutedRoot';

// The overlay bar's window holds its bar up front; dashboard pages load only if it shows one.
export function OverlayRoot({ initialPath }: { initialPath?: string }) {
  return <RoutedRoot parts={{ overlay: App }} initialPath={initialPath} />;
}

export const OVERLAY_WINDOW = defineWindow((_label, initialPath) => <OverlayRoot initialPath={initialPath} />, {
  // The prompt texts, before the bar's first render; the hosted backend's client starts loading,
  // since the bar shows once the sign-in state has read the session.
  beforeRender: () => {
    startPrompts();
    startBackendClient();
  },
  // The data layer (with the one-time import of legacy conversations), personas, and in the
  // background the document memory and the lesson code runners.
  afterMount: () => {
    startDataLayer('overlay');
    startPersonas();
    startInBackground();
  },
});
