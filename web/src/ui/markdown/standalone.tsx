// Markdown rendered into any element, outside the pages of the interface. Nothing in the program
// loads this module: scripts that check the built interface in the real web view (end-to-end
// tests and benchmarks) import it by the name the build manifest gives it.
import { createRoot } from 'react-dom/client';
import type { Citation } from './citations';
import { Markdown } from './Markdown';

export interface StandaloneMarkdown {
  // Hands the renderer a new text, as a page does when its answer grows; it renders when React
  // schedules it.
  update(text: string, isStreaming: boolean): void;
  unmount(): void;
}

export function mountMarkdown(element: HTMLElement, citations?: Citation[]): StandaloneMarkdown {
  const root = createRoot(element);
  return {
    update(text, isStreaming) {
      root.render(
        <Markdown isStreaming={isStreaming} citations={citations}>
          {text}
        </Markdown>,
      );
    },
    unmount: () => root.unmount(),
  };
}

// What a page that shows streamed answers calls when it opens.
export { preloadMarkdown } from './Markdown';
