// The question bank by role: roles with their counts, searched and filtered by category.
import { useEffect, useState } from 'react';
import { Button, Empty } from '../../ui';
import { Chips } from '../base/parts';
import styles from '../base/practice.module.css';
import type { InterviewTemplate } from '../templates/templates';
import { getRoleCounts, type RoleCounts } from './bankQueries';
import { CATEGORY_LABELS, BANK_CATEGORIES } from './labels';
import { RoleDetail } from './RoleDetail';

export function RoleBank({ onStart }: { onStart: (template: InterviewTemplate) => void }) {
  const [counts, setCounts] = useState<Record<string, RoleCounts> | null>(null);
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState('all');
  const [open, setOpen] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void getRoleCounts().then((c) => live && setCounts(c));
    return () => {
      live = false;
    };
  }, []);
  if (open) return <RoleDetail role={open} onBack={() => setOpen(null)} onStart={onStart} />;
  if (counts === null) return <Empty loading />;
  const roles = Object.entries(counts);
  if (roles.length === 0) {
    return <Empty title="No role-tagged questions yet" description="An admin can generate role-specific questions from Admin → Interview question research." />;
  }
  const needle = search.trim().toLowerCase();
  const shown = roles
    .filter(([role, c]) => (!needle || role.toLowerCase().includes(needle)) && (category === 'all' || (c.byCategory[category] ?? 0) > 0))
    .sort((a, b) => b[1].total - a[1].total || a[0].localeCompare(b[0]));
  return (
    <div className={styles.stack}>
      <input className={styles.input} type="search" placeholder="Search roles…" aria-label="Search roles" value={search} onChange={(e) => setSearch(e.target.value)} />
      <Chips
        label="Category"
        value={category}
        onChange={setCategory}
        options={[{ value: 'all', label: 'All' }, ...BANK_CATEGORIES.map((c) => ({ value: c, label: CATEGORY_LABELS[c] }))]}
      />
      {shown.length === 0 ? (
        <Empty title="No roles match" />
      ) : (
        <div className={styles.grid}>
          {shown.map(([role, c]) => (
            <article key={role} className={styles.card} data-testid="role-card" aria-label={role}>
              <h3>{role}</h3>
              <span className={styles.hint}>
                {c.total} questions · {c.companies} {c.companies === 1 ? 'company' : 'companies'}
              </span>
              <div>
                <Button size="sm" onClick={() => setOpen(role)}>
                  Open
                </Button>
              </div>
            </article>
          ))}
        </div>
      )}
    </div>
  );
}
