// The workbench's code editor under its file name: ⌘/Ctrl+Enter runs, and text from hints and
// answers goes in at the cursor as one edit that undo takes back.
import { forwardRef, useImperativeHandle, useRef } from 'react';
import { CodeEditor, useDarkTheme, type CodeEditorControl } from '../../ui';
import type { CodingLanguage } from '../runners/types';
import styles from './workbench.module.css';

export interface WorkbenchEditorHandle {
  // Puts `text` at the cursor, in place of the selection.
  insert(text: string): void;
}

export interface WorkbenchEditorProps {
  value: string;
  language: CodingLanguage;
  fileName: string;
  readOnly: boolean;
  onChange(value: string): void;
  onRun(): void;
}

export const WorkbenchEditor = forwardRef<WorkbenchEditorHandle, WorkbenchEditorProps>(function WorkbenchEditor(
  { value, language, fileName, readOnly, onChange, onRun },
  ref,
) {
  const control = useRef<CodeEditorControl | null>(null);
  const dark = useDarkTheme();
  useImperativeHandle(ref, () => ({ insert: (text) => (readOnly ? undefined : control.current?.insert(text)) }), [readOnly]);
  return (
    <div className={styles.editor} data-testid="workbench-editor">
      <div className={styles.editorTitle}>{fileName}</div>
      <CodeEditor
        className={styles.editorBody}
        value={value}
        language={language}
        label={fileName}
        readOnly={readOnly}
        onChange={onChange}
        onRun={onRun}
        controlRef={control}
        editing
        wordWrap
        lineNumbers
        theme={dark ? 'dark' : 'light'}
        height={360}
      />
    </div>
  );
});
