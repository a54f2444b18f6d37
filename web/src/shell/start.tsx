// Starts the interface in the window this page runs in. Each window kind has a page of its own
// (overlay.html, dashboard.html, selection.html) whose entry holds that kind's root with what it
// shows first, and nothing another window needs; the page preloads exactly that. The page any
// other window loads (index.html: windows a test driver opens, an address no window names) holds
// only the choice of root by the window's label (and no React): each root is a chunk of its own
// there, and what both routed windows load first the page preloads beside it
// (vite/rootPreload.js).
import type { Root } from 'react-dom/client';
import { currentWindowLabel } from '../bridge';
import { settleFontStack } from './fontStack';
import { installPageErrorReporting } from './pageErrors';
import type { WindowRoot } from './roots';
import { preloadPage } from './routePages';
import { effectiveLabel, windowKind, type WindowKind } from './windowPage';

async function windowRoot(kind: WindowKind): Promise<WindowRoot> {
  switch (kind) {
    case 'selection':
      return (await import('./roots/SelectionRoot')).SELECTION_WINDOW;
    case 'dashboard':
      return (await import('./roots/DashboardRoot')).DASHBOARD_WINDOW;
    case 'overlay':
      return (await import('./roots/OverlayRoot')).OVERLAY_WINDOW;
  }
}

// A window's root element alone, as tests render it: none of the features start.
export async function loadRoot(kind: WindowKind, label: string, initialPath?: string): Promise<React.ReactElement> {
  return (await windowRoot(kind)).element(label, initialPath);
}

// What every window does before its root is on the page. The dashboard starts loading the page of
// its address beside its frame, so the two arrive together.
function prepare(kind: WindowKind): void {
  installPageErrorReporting();
  if (kind === 'dashboard') preloadPage(window.location.pathname);
}

export async function startWindow(container: HTMLElement): Promise<Root> {
  const label = effectiveLabel(currentWindowLabel());
  const kind = windowKind(label);
  prepare(kind);
  const root = windowRoot(kind);
  // While the root loads.
  settleFontStack();
  return (await root).mount(container, label);
}

// Starts the root of the window kind whose own page this is (startOverlay.tsx and the others:
// a module each, so that a page's entry holds its own root alone).
export function startOwnPage(kind: WindowKind, root: WindowRoot, container: HTMLElement): Root {
  prepare(kind);
  settleFontStack();
  const label = effectiveLabel(currentWindowLabel());
  return root.mount(container, label);
}
