import { CodeEditor } from '../../ui';
import { LINE_HEIGHT, codePanelHeight, codeTagLabel, mapEditorLanguage, solutionFileName } from './codePanel';
import styles from './answers.module.css';

export interface CodePanelProps {
  // The fence tag of the code.
  language: string;
  code: string;
}

// Code of a model answer in a read-only editor under a small title bar.
export function CodePanel({ language, code }: CodePanelProps) {
  const height = codePanelHeight(code);
  return (
    <figure className={styles.codePanel} data-code-panel="" data-language={language}>
      <figcaption className={styles.codeTitle}>
        <span className={styles.dots} aria-hidden>
          <span />
          <span />
          <span />
        </span>
        <span className={styles.fileName}>{solutionFileName(language)}</span>
        <span className={styles.tag}>{codeTagLabel(language)}</span>
      </figcaption>
      <div style={{ height }} data-testid="code-panel-body">
        <CodeEditor
          value={code}
          language={mapEditorLanguage(language)}
          readOnly
          height={height}
          theme="dark"
          lineNumbers
          wordWrap
          contextMenu={false}
          lineHeight={LINE_HEIGHT}
        />
      </div>
    </figure>
  );
}
