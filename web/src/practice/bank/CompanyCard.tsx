// One company of the grid: picked for mixed practice or not, its questions counted by category,
// and the way in.
import { Button } from '../../ui';
import styles from '../base/practice.module.css';
import type { BankCompany, QuestionCounts } from './bankQueries';
import { BANK_CATEGORIES, CATEGORY_LABELS } from './labels';

export interface CompanyCardProps {
  company: BankCompany;
  counts: QuestionCounts | undefined;
  picked: boolean;
  onPick: () => void;
  onOpen: () => void;
}

export function CompanyCard({ company: c, counts: n, picked, onPick, onOpen }: CompanyCardProps) {
  return (
    <article className={styles.card} data-testid="company-card" aria-label={c.name}>
      <div className={styles.spread}>
        <label className={styles.row}>
          <input type="checkbox" aria-label={`Pick ${c.name}`} checked={picked} onChange={onPick} />
          <h3>{c.name}</h3>
        </label>
      </div>
      {n && n.total > 0 ? (
        <span className={styles.hint}>
          {BANK_CATEGORIES.filter((k) => n.byCategory[k])
            .map((k) => `${CATEGORY_LABELS[k]} ${n.byCategory[k]}`)
            .join(' · ')}
        </span>
      ) : (
        <span className={styles.hint}>Questions coming soon.</span>
      )}
      <div>
        <Button size="sm" onClick={onOpen}>
          Open
        </Button>
      </div>
    </article>
  );
}
