import { lazy, Suspense } from 'react';
import { CodeFallback } from './CodeFallback';

// What a page may do to an editor once it is up.
export interface CodeEditorControl {
  // Puts `text` at the cursor in place of the selection, as one edit that undo takes back.
  insert(text: string): void;
}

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
  // A surface to write code on: completions, bracket-pair colours, format on paste.
  editing?: boolean;
  // ⌘/Ctrl+Enter in the editor.
  onRun?: () => void;
  // Set once the editor is up (and cleared when it goes).
  controlRef?: { current: CodeEditorControl | null };
  // The editor's accessible name.
  label?: string;
}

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
