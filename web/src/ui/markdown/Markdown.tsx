import { lazy, Suspense } from 'react';
import type { MarkdownProps } from './props';

// The renderer and its highlighter, typesetter and diagram support load on first use, so a
// window that shows no answer never parses them.
const loadRenderer = () => import('./MarkdownRenderer');
const Renderer = lazy(loadRenderer);

let preloading: Promise<void> | null = null;

// For a page that will show streamed answers, called when it opens: loads the renderer and
// renders a small sample of the common blocks out of sight, each step in a task of its own, so
// that the first answer does not wait for the loading or pay for first runs (the highlighter's
// grammars, the typesetter) in its first frames. Resolves when done; a failure is logged, and
// the answer then loads the renderer as usual.
export function preloadMarkdown(): Promise<void> {
  preloading ??= loadRenderer()
    .then((m) => m.warmRenderer())
    .catch((error: unknown) => console.error('Failed to preload the Markdown renderer:', error));
  return preloading;
}

// The one renderer of answers, recaps and documents. Until the renderer has loaded, the text
// shows as it is (React escapes it).
export function Markdown(props: MarkdownProps) {
  return (
    <Suspense
      fallback={
        <div className={['tv-md', props.className].filter(Boolean).join(' ')} data-loading="">
          <p style={{ whiteSpace: 'pre-wrap' }}>{props.children}</p>
        </div>
      }
    >
      <Renderer {...props} />
    </Suspense>
  );
}
