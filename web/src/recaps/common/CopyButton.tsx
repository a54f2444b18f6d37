// Copies a text to the system clipboard and shows a check mark for 2 s; with `copyMessage` a
// toast confirms it.
import { Check, Copy } from 'lucide-react';
import { useEffect, useState } from 'react';
import { copyToClipboard, toast } from '../../ui';
import styles from './common.module.css';

export const COPIED_MS = 2000;

export function CopyButton({
  content,
  copyMessage,
  title = 'Copy',
  disabled,
  children,
}: {
  content: string | (() => string);
  copyMessage?: string;
  title?: string;
  disabled?: boolean;
  children?: React.ReactNode;
}) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(t);
  }, [copied]);
  return (
    <button
      type="button"
      className={styles.iconButton}
      title={title}
      aria-label={title}
      disabled={disabled}
      data-copied={copied ? '' : undefined}
      onClick={() => {
        const text = typeof content === 'function' ? content() : content;
        void copyToClipboard(text).then(
          () => {
            setCopied(true);
            if (copyMessage) toast(copyMessage);
          },
          (e: unknown) => console.error('Failed to copy:', e),
        );
      }}
    >
      {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
      {children}
    </button>
  );
}
