import { lazy, Suspense } from 'react';
import { CodeFallback } from './CodeFallback';

export interface CodeEditorProps {
  value: string;
  // An editor language id ("javascript", "python", "plaintext", ...).
  language?: string;
  onChange?: (value: string) => void;
  readOnly?: boolean;
  // Pixels, or any CSS height.
  height?: number | string;
  theme?: 'dark' | 'light';
  lineNumbers?: boolean;
  wordWrap?: boolean;
  contextMenu?: boolean;
  // Pixels per line.
  lineHeight?: number;
  className?: string;
}

// The editor and its engine load on first use: no window pays for them before it shows code.
const Editor = lazy(() => import('./MonacoCodeEditor'));

export function CodeEditor(props: CodeEditorProps) {
  return (
    <Suspense fallback={<CodeFallback value={props.value} height={props.height} />}>
      <Editor {...props} />
    </Suspense>
  );
}
