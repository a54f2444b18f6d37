// Runs before every test file: DOM matchers, and a clean page between tests.
import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach, vi } from 'vitest';
import type * as MarkdownModule from '../ui/markdown/Markdown';
import { setBridgeHost } from '../bridge';

// Lazily loaded pages may take a while on a busy machine; findBy and waitFor wait for them.
configure({ asyncUtilTimeout: 5000 });

afterEach(() => {
  cleanup();
  setBridgeHost(null);
  if (typeof window !== 'undefined') {
    window.localStorage.clear();
    window.sessionStorage.clear();
    document.documentElement.className = '';
    document.documentElement.removeAttribute('data-text-plate');
  }
});

// No warm-up of the Markdown renderer: it renders samples out of sight for seconds, on a root of
// its own, and would still be committing when a file's page goes away. Answers load the renderer
// as they do without the warm-up.
vi.mock('../ui/markdown/Markdown', async (importOriginal) => ({
  ...(await importOriginal<typeof MarkdownModule>()),
  preloadMarkdown: () => Promise.resolve(),
}));

// What the web view has and jsdom lacks. Observers never fire here; layout does not happen.
if (typeof window !== 'undefined') {
  if (!('ResizeObserver' in window)) {
    class ResizeObserverStub {
      observe() {}
      unobserve() {}
      disconnect() {}
    }
    Object.defineProperty(window, 'ResizeObserver', { value: ResizeObserverStub, writable: true });
  }
  if (!('IntersectionObserver' in window)) {
    // Everything counts as in view at once: lazily drawn content draws.
    class IntersectionObserverStub {
      constructor(private readonly callback: IntersectionObserverCallback) {}
      observe(target: Element) {
        this.callback([{ isIntersecting: true, intersectionRatio: 1, target } as IntersectionObserverEntry], this as never);
      }
      unobserve() {}
      disconnect() {}
      takeRecords() {
        return [];
      }
    }
    Object.defineProperty(window, 'IntersectionObserver', { value: IntersectionObserverStub, writable: true });
  }
  if (!Element.prototype.scrollTo) Element.prototype.scrollTo = () => {};
  // Editors ask where things are on screen; with no layout, nowhere.
  const noRects = () => [] as unknown as DOMRectList;
  const noRect = () => new DOMRect(0, 0, 0, 0);
  if (!document.elementFromPoint) document.elementFromPoint = () => null;
  if (!Range.prototype.getClientRects) Range.prototype.getClientRects = noRects;
  if (!Range.prototype.getBoundingClientRect) Range.prototype.getBoundingClientRect = noRect;
  if (!(Text.prototype as unknown as Element).getClientRects) (Text.prototype as unknown as Element).getClientRects = noRects;
  if (!window.matchMedia) {
    Object.defineProperty(window, 'matchMedia', {
      writable: true,
      value: (query: string) => ({
        matches: false,
        media: query,
        onchange: null,
        addEventListener() {},
        removeEventListener() {},
        addListener() {},
        removeListener() {},
        dispatchEvent: () => false,
      }),
    });
  }
}
