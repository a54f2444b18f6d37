import type { WordSpan } from './wordFollower';
import styles from './speech.module.css';

// A text with the word being spoken marked.
export function SpokenText({ text, highlight, className }: { text: string; highlight: WordSpan | null; className?: string }) {
  if (!highlight || highlight.end > text.length || highlight.start >= highlight.end) {
    return <span className={className}>{text}</span>;
  }
  return (
    <span className={className}>
      {text.slice(0, highlight.start)}
      <mark className={styles.spokenWord} data-spoken-word="">
        {text.slice(highlight.start, highlight.end)}
      </mark>
      {text.slice(highlight.end)}
    </span>
  );
}
