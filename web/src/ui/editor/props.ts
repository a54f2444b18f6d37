// What a page hands the code editor (the lazy wrapper and the editor share it).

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
