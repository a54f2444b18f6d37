import { lazy, Suspense } from 'react';
import type { RichTextEditorProps } from './RichTextEditor';

const Editor = lazy(() => import('./RichTextEditor'));

// The editor loads on first use; until then a plain, read-only copy of the text stands in.
export function RichTextEditor(props: RichTextEditorProps) {
  return (
    <Suspense fallback={<div style={{ minHeight: props.minHeight ?? 140, whiteSpace: 'pre-wrap' }}>{props.value}</div>}>
      <Editor {...props} />
    </Suspense>
  );
}
