// Starts the interface in the window this page runs in, with the root chosen by the window's
// label. The selection page and the overlay bar must appear at once, so they are in the entry;
// the dashboard's root and each of its pages are chunks of their own.
import { createRoot, type Root } from 'react-dom/client';
import { currentWindowLabel } from '../bridge';
import { startCopilot } from '../copilot';
import { startDataLayer } from '../data';
import { startDocuments } from '../documents';
import { startPersonas } from '../personas';
import { provideCodeRunner } from '../tutorials';
import { FirstFrameMark } from './FirstFrameMark';
import { installPageErrorReporting } from './pageErrors';
import { startRecaps } from './recaps/start';
import { startReferencePanel } from './reference/start';
import { OverlayRoot } from './roots/OverlayRoot';
import { SelectionRoot } from './roots/SelectionRoot';
import { effectiveLabel, windowKind, type WindowKind } from './windowPage';

export async function loadRoot(kind: WindowKind, label: string, initialPath?: string): Promise<React.ReactElement> {
  switch (kind) {
    case 'selection':
      return <SelectionRoot label={label} />;
    case 'dashboard': {
      const { DashboardRoot } = await import('./roots/DashboardRoot');
      return <DashboardRoot initialPath={initialPath} />;
    }
    case 'overlay':
      return <OverlayRoot initialPath={initialPath} />;
  }
}

export async function startWindow(container: HTMLElement): Promise<Root> {
  installPageErrorReporting();
  const label = effectiveLabel(currentWindowLabel());
  const kind = windowKind(label);
  // Every window but the selection overlays keeps the data and synchronises it.
  if (kind !== 'selection') {
    startDataLayer(kind);
    startCopilot();
    startPersonas();
    startDocuments();
    // Lesson cells run their code in the code runners' workers, loaded on the first run (the
    // practice feature is no part of any window's first load).
    provideCodeRunner(async (...run) => (await import('../practice')).runCode(...run));
    startRecaps();
    startReferencePanel();
  }
  const element = await loadRoot(kind, label);
  const root = createRoot(container);
  root.render(
    <>
      {element}
      <FirstFrameMark />
    </>,
  );
  return root;
}
