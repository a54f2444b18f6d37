// Small pieces the practice screens share: the score badge, numbered pages and filter chips.
import type { ReactNode } from 'react';
import styles from './practice.module.css';

export function scoreTone(score: number): 'primary' | 'secondary' | 'destructive' {
  if (score >= 4) return 'primary';
  if (score >= 3) return 'secondary';
  return 'destructive';
}

export function ScoreBadge({ score }: { score: number }) {
  return (
    <span className={styles.badge} data-tone={scoreTone(score)} data-testid="score-badge">
      {score}/5
    </span>
  );
}

export function Badge({ children, tone }: { children: ReactNode; tone?: string }) {
  return (
    <span className={styles.badge} data-tone={tone}>
      {children}
    </span>
  );
}

export { pageCount, pageSlice } from './paging';

export function Pager({ page, pages, onPage, label = 'Pages' }: { page: number; pages: number; onPage: (page: number) => void; label?: string }) {
  if (pages <= 1) return null;
  return (
    <nav className={styles.pager} aria-label={label}>
      {Array.from({ length: pages }, (_, i) => i + 1).map((n) => (
        <button key={n} type="button" className={styles.number} aria-current={n === page ? 'true' : undefined} onClick={() => onPage(n)}>
          {n}
        </button>
      ))}
    </nav>
  );
}

export interface ChipOption {
  value: string;
  label: string;
}

export function Chips({ options, value, onChange, label }: { options: readonly ChipOption[]; value: string; onChange: (value: string) => void; label: string }) {
  return (
    <div className={styles.row} role="group" aria-label={label}>
      {options.map((o) => (
        <button key={o.value} type="button" className={styles.chip} aria-pressed={o.value === value} onClick={() => onChange(o.value)}>
          {o.label}
        </button>
      ))}
    </div>
  );
}

export function capitalize(text: string): string {
  return text ? text[0]!.toUpperCase() + text.slice(1) : text;
}
