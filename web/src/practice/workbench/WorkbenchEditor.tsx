// The workbench's code editor: the code, ⌘/Ctrl+Enter to run, and inserting text at the cursor as
// one edit that undo takes back.
import { forwardRef, useImperativeHandle, useRef, type KeyboardEvent } from 'react';
import styles from './workbench.module.css';

export interface WorkbenchEditorHandle {
  // Puts `text` at the cursor, in place of the selection.
  insert(text: string): void;
}

export interface WorkbenchEditorProps {
  value: string;
  fileName: string;
  readOnly: boolean;
  onChange(value: string): void;
  onRun(): void;
}

const TAB = '  ';

export const WorkbenchEditor = forwardRef<WorkbenchEditorHandle, WorkbenchEditorProps>(function WorkbenchEditor(
  { value, fileName, readOnly, onChange, onRun },
  ref,
) {
  const area = useRef<HTMLTextAreaElement>(null);

  // The browser's own insertion keeps the edit on the undo stack.
  const insert = (text: string) => {
    const el = area.current;
    if (!el || readOnly) return;
    el.focus();
    const inserted = typeof document.execCommand === 'function' && document.execCommand('insertText', false, text);
    if (!inserted) {
      el.setRangeText(text, el.selectionStart, el.selectionEnd, 'end');
      onChange(el.value);
    }
  };
  useImperativeHandle(ref, () => ({ insert }));

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      onRun();
    } else if (event.key === 'Tab' && !event.shiftKey && !readOnly) {
      event.preventDefault();
      insert(TAB);
    }
  };

  const lines = Math.max(1, value.split('\n').length);
  return (
    <div className={styles.editor} data-testid="workbench-editor">
      <div className={styles.editorTitle}>{fileName}</div>
      <div className={styles.editorBody}>
        <pre className={styles.lineNumbers} aria-hidden="true">
          {Array.from({ length: lines }, (_, i) => i + 1).join('\n')}
        </pre>
        <textarea
          ref={area}
          className={styles.code}
          value={value}
          readOnly={readOnly}
          spellCheck={false}
          autoCapitalize="off"
          autoCorrect="off"
          aria-label={fileName}
          onChange={(event) => onChange(event.target.value)}
          onKeyDown={onKeyDown}
        />
      </div>
    </div>
  );
});
