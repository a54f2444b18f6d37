// How a window's root is put on the page: what must be in place before the first render, the
// render itself with the first-frame mark, and what starts only once the page is in the document.
import { useLayoutEffect } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { FirstFrameMark } from '../FirstFrameMark';

export interface WindowRoot {
  // The root's element (also what tests render).
  element(label: string, initialPath?: string): React.ReactElement;
  // Renders the root into the page and starts the window's features around that.
  mount(container: HTMLElement, label: string): Root;
}

export interface WindowStart {
  // What the first frame needs from the features, set up before the first render.
  beforeRender?(): void;
  // Background work that draws nothing of the first frame, started right after the first
  // commit: the page is in the document by then, and a layout effect runs before every passive
  // effect of the page (the sign-in state hands its session hooks to the features in one).
  afterMount?(): void;
}

function AfterMount({ run }: { run: () => void }) {
  useLayoutEffect(() => {
    run();
  }, [run]);
  return null;
}

// Starts, from its own chunk, what no first frame needs (background.ts). Until it is there an
// answer goes without retrieved context and a lesson cell cannot run, as those features allow.
export function startInBackground(): void {
  import('./background').then(
    (m) => m.startBackground(),
    (reason: unknown) => console.error('Background start-up failed:', reason),
  );
}

export function defineWindow(element: WindowRoot['element'], start: WindowStart = {}): WindowRoot {
  return {
    element,
    mount(container, label) {
      start.beforeRender?.();
      const root = createRoot(container);
      root.render(
        <>
          {start.afterMount && <AfterMount run={start.afterMount} />}
          {element(label)}
          <FirstFrameMark />
        </>,
      );
      return root;
    },
  };
}
