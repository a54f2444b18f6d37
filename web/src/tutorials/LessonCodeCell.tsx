// A runnable, editable code cell of a lesson, with a tab per language when it has several.
import { useEffect, useState } from 'react';
import { Button, CodeEditor, useDarkTheme } from '../ui';
import { EDITOR_LINE_PX, editorHeight, runBadge, runOutputText } from './cell';
import type { CodeAlt, CodeBlock, CodeLang } from './pipeline/types';
import { preloadLessonRuntime, runLessonCode, type RunResult } from './runner';
import styles from './tutorials.module.css';

export const LANGUAGE_LABELS: Record<CodeLang, string> = { javascript: 'JavaScript', python: 'Python', sql: 'SQL (SQLite)' };

export function LessonCodeCell({ block }: { block: CodeBlock }) {
  const tabs: CodeAlt[] = [{ lang: block.lang, code: block.code, output: block.output }, ...block.alts];
  const [active, setActive] = useState<CodeLang>(block.lang);
  const [edits, setEdits] = useState<Partial<Record<CodeLang, string>>>({});
  const [results, setResults] = useState<Partial<Record<CodeLang, RunResult>>>({});
  const [running, setRunning] = useState(false);
  const dark = useDarkTheme();
  const languages = tabs.map((t) => t.lang).join(' ');
  useEffect(() => {
    for (const language of languages.split(' ')) preloadLessonRuntime(language as CodeLang);
  }, [languages]);

  const tab = tabs.find((t) => t.lang === active) ?? tabs[0]!;
  const code = edits[tab.lang] ?? tab.code;
  const edited = code !== tab.code;
  const result = results[tab.lang];

  const run = async () => {
    if (running) return;
    setRunning(true);
    const lang = tab.lang;
    const outcome = await runLessonCode(lang, code);
    setResults((r) => ({ ...r, [lang]: outcome }));
    setRunning(false);
  };
  const reset = () => {
    setEdits((e) => ({ ...e, [tab.lang]: undefined }));
    setResults((r) => ({ ...r, [tab.lang]: undefined }));
  };

  const title = tab.lang === 'sql' ? 'Result' : 'Output';
  const showingExpected = !result && tab.output !== undefined;
  const body = result ? runOutputText(result) : (tab.output ?? 'Press Run. ⌘/Ctrl+Enter works too.');

  return (
    <div className={styles.cell} data-testid="code-cell">
      <div className={styles.cellBar}>
        {tabs.length > 1 ? (
          <div role="tablist" className={styles.cellTabs}>
            {tabs.map((t) => (
              <button
                key={t.lang}
                type="button"
                role="tab"
                aria-selected={t.lang === tab.lang}
                className={t.lang === tab.lang ? styles.cellTabActive : styles.cellTab}
                onClick={() => setActive(t.lang)}
              >
                {LANGUAGE_LABELS[t.lang]}
              </button>
            ))}
          </div>
        ) : (
          <span className={styles.cellLang}>{LANGUAGE_LABELS[tab.lang]}</span>
        )}
        <span className={styles.cellSpacer} />
        {edited && <span className={styles.edited}>edited</span>}
        {(edited || result) && (
          <Button size="sm" variant="ghost" onClick={reset}>
            Reset
          </Button>
        )}
        <Button size="sm" variant="primary" onClick={() => void run()} disabled={running}>
          {running ? 'Running…' : 'Run'}
        </Button>
      </div>
      {/* An editor per language: undo stays within the code of one tab. */}
      <CodeEditor
        key={tab.lang}
        className={styles.editor}
        label={`${LANGUAGE_LABELS[tab.lang]} code`}
        language={tab.lang}
        value={code}
        height={editorHeight(code)}
        lineHeight={EDITOR_LINE_PX}
        theme={dark ? 'dark' : 'light'}
        lineNumbers={false}
        contextMenu={false}
        editing
        onChange={(value) => setEdits((prev) => ({ ...prev, [tab.lang]: value }))}
        onRun={() => void run()}
      />
      <div className={styles.output} aria-live="polite">
        <div className={styles.outputBar}>
          <span className={styles.outputTitle}>
            {title}
            {showingExpected && ' · expected'}
          </span>
          {result && (
            <span className={result.ok ? styles.badgeOk : styles.badgeError} data-testid="run-badge">
              {runBadge(result)}
            </span>
          )}
        </div>
        <pre className={styles.outputText} data-testid="run-output">
          {body}
        </pre>
      </div>
    </div>
  );
}
