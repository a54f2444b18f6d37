import { useMemo } from 'react';
import { Markdown } from '../../ui';
import { CodePanel } from './CodePanel';
import { normalizeAnswerMarkdown, splitModelAnswer } from './modelAnswer';
import styles from './answers.module.css';

export interface ModelAnswerProps {
  markdown: string;
  category?: 'behavioral' | 'coding' | 'system_design' | null;
  className?: string;
}

const CATEGORY_CLASS: Record<string, string | undefined> = {
  behavioral: styles.behavioral,
  coding: styles.coding,
  system_design: styles.systemDesign,
};

// A model answer: its text through the Markdown renderer (diagrams included), its code in code
// panels.
export function ModelAnswer({ markdown, category, className }: ModelAnswerProps) {
  const parts = useMemo(() => splitModelAnswer(normalizeAnswerMarkdown(markdown)), [markdown]);
  const classes = [styles.modelAnswer, category ? CATEGORY_CLASS[category] : undefined, className].filter(Boolean).join(' ');
  return (
    <div className={classes} data-model-answer="" data-category={category ?? undefined}>
      {parts.map((part, i) => (part.type === 'code' ? <CodePanel key={i} language={part.language} code={part.content} /> : <Markdown key={i}>{part.content}</Markdown>))}
    </div>
  );
}
