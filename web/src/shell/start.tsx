// Starts the interface in the window this page runs in, with the root chosen by the window's
// label. Every window loads this one page, so the entry holds only that choice (and no React):
// each window kind's root is a chunk of its own with what that window shows first, and the
// dashboard's first page loads beside its frame. What both routed windows load first (React, the
// router, the sign-in client...) the page preloads beside the entry (vite/rootPreload.js).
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

export async function startWindow(container: HTMLElement): Promise<Root> {
  installPageErrorReporting();
  const label = effectiveLabel(currentWindowLabel());
  const kind = windowKind(label);
  if (kind === 'dashboard') preloadPage(window.location.pathname);
  const root = windowRoot(kind);
  // While the root loads.
  settleFontStack();
  return (await root).mount(container, label);
}
