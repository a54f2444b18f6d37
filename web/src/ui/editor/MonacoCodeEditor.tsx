// The editor itself; loaded on first use (see CodeEditor.tsx).
import Editor, { loader, type OnMount } from '@monaco-editor/react';
import { useEffect, useRef } from 'react';
import { monaco } from './monacoSetup';
import { CodeFallback } from './CodeFallback';
import type { CodeEditorProps } from './props';

// The bundled engine, never the loader's default download.
loader.config({ monaco: monaco as unknown as Parameters<typeof loader.config>[0]['monaco'] });

export default function MonacoCodeEditor({
  value,
  language = 'plaintext',
  onChange,
  readOnly = false,
  height,
  theme = 'dark',
  lineNumbers = true,
  wordWrap = false,
  contextMenu = true,
  lineHeight = 19,
  className,
  editing = false,
  onRun,
  controlRef,
  label,
}: CodeEditorProps) {
  const runRef = useRef(onRun);
  useEffect(() => {
    runRef.current = onRun;
  }, [onRun]);
  useEffect(
    () => () => {
      if (controlRef) controlRef.current = null;
    },
    [controlRef],
  );

  const onMount: OnMount = (editor, api) => {
    editor.addCommand(api.KeyMod.CtrlCmd | api.KeyCode.Enter, () => runRef.current?.());
    if (controlRef) {
      controlRef.current = {
        insert(text) {
          const selection = editor.getSelection();
          if (!selection) return;
          editor.pushUndoStop();
          editor.executeEdits('insert', [{ range: selection, text, forceMoveMarkers: true }]);
          editor.pushUndoStop();
          editor.focus();
        },
      };
    }
  };

  return (
    <div className={className} data-code-editor="">
      <Editor
        value={value}
        language={language}
        height={height}
        theme={theme === 'dark' ? 'vs-dark' : 'vs'}
        onChange={(next) => onChange?.(next ?? '')}
        onMount={onMount}
        loading={<CodeFallback value={value} height={height} />}
        options={{
          readOnly,
          domReadOnly: readOnly,
          lineNumbers: lineNumbers ? 'on' : 'off',
          wordWrap: wordWrap ? 'on' : 'off',
          minimap: { enabled: false },
          contextmenu: contextMenu,
          scrollBeyondLastLine: false,
          automaticLayout: true,
          fontSize: 13,
          lineHeight,
          padding: { top: 10, bottom: 10 },
          renderLineHighlight: readOnly ? 'none' : 'line',
          tabSize: 2,
          insertSpaces: true,
          ariaLabel: label,
          ...(editing ? { bracketPairColorization: { enabled: true }, quickSuggestions: true, suggestOnTriggerCharacters: true, formatOnPaste: true } : {}),
        }}
      />
    </div>
  );
}
