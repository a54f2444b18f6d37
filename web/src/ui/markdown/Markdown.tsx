import { lazy, Suspense } from 'react';
import type { Citation } from './citations';

export interface MarkdownProps {
  children: string;
  isStreaming?: boolean;
  citations?: readonly Citation[];
  className?: string;
}

// The renderer and its highlighter, typesetter and diagram support load on first use, so a
// window that shows no answer never parses them.
const Renderer = lazy(() => import('./MarkdownRenderer'));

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
