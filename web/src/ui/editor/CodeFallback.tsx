import styles from './codeEditor.module.css';

// The code as plain text, while the editor loads (or where it cannot run).
export function CodeFallback({ value, height }: { value: string; height?: number | string }) {
  return (
    <pre className={styles.fallback} style={{ height }} data-code-fallback="">
      {value}
    </pre>
  );
}
