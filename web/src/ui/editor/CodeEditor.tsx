import { lazy, Suspense } from 'react';
import { CodeFallback } from './CodeFallback';
import type { CodeEditorProps } from './props';

// The editor and its engine load on first use: no window pays for them before it shows code.
const loadEditor = () => import('./MonacoCodeEditor');
const Editor = lazy(loadEditor);

let preloading: Promise<void> | null = null;

// For pages that lead to code (a course before its lessons): loads the editor and its engine
// ahead, so that the first editor shown does not wait for them. A failure is logged, and the
// editor then loads as usual.
export function preloadCodeEditor(): Promise<void> {
  preloading ??= loadEditor().then(
    () => undefined,
    (error: unknown) => {
      preloading = null;
      console.error('Failed to preload the code editor:', error);
    },
  );
  return preloading;
}

export function CodeEditor(props: CodeEditorProps) {
  return (
    <Suspense fallback={<CodeFallback value={props.value} height={props.height} />}>
      <Editor {...props} />
    </Suspense>
  );
}
