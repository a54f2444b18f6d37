// The filters of a question search: companies, role, type, difficulty, round and seniority.
import { ChevronDown } from 'lucide-react';
import { useState } from 'react';
import { Button, Popover } from '../../ui';
import { capitalize } from '../base/parts';
import styles from '../base/practice.module.css';
import type { BankCompany, QuestionFilter } from './bankQueries';
import { BANK_CATEGORIES, CATEGORY_LABELS, SENIORITY, type Seniority } from './labels';

interface Option {
  value: string;
  label: string;
}

function MultiSelect({
  label,
  options,
  value,
  onChange,
  searchPlaceholder,
}: {
  label: string;
  options: Option[];
  value: string[];
  onChange: (v: string[]) => void;
  searchPlaceholder?: string;
}) {
  const [search, setSearch] = useState('');
  const shown = search ? options.filter((o) => o.label.toLowerCase().includes(search.toLowerCase())) : options;
  return (
    <Popover
      trigger={
        <Button size="sm" aria-label={label}>
          {label}
          {value.length > 0 ? ` (${value.length})` : ''}
          <ChevronDown size={14} />
        </Button>
      }
    >
      <div className={styles.stack} style={{ maxHeight: 300, overflow: 'auto', minWidth: 200 }}>
        {searchPlaceholder && (
          <input className={styles.input} placeholder={searchPlaceholder} aria-label={searchPlaceholder} value={search} onChange={(e) => setSearch(e.target.value)} />
        )}
        {shown.map((o) => (
          <label key={o.value} className={styles.row}>
            <input
              type="checkbox"
              checked={value.includes(o.value)}
              onChange={() => onChange(value.includes(o.value) ? value.filter((v) => v !== o.value) : [...value, o.value])}
            />
            {o.label}
          </label>
        ))}
      </div>
    </Popover>
  );
}

export function QuestionFilterBar({
  companies,
  facets,
  value,
  onChange,
}: {
  companies: readonly BankCompany[];
  facets: { roles: string[]; stages: string[] };
  value: QuestionFilter;
  onChange: (next: QuestionFilter) => void;
}) {
  const set = (patch: Partial<QuestionFilter>) => onChange({ ...value, ...patch });
  return (
    <div className={styles.row} role="group" aria-label="Filters">
      <MultiSelect
        label="Companies"
        options={companies.map((c) => ({ value: c.id, label: c.name }))}
        value={value.companyIds ?? []}
        onChange={(companyIds) => set({ companyIds })}
        searchPlaceholder="Search companies…"
      />
      <select className={styles.select} style={{ width: 'auto' }} aria-label="Role" value={value.role ?? ''} onChange={(e) => set({ role: e.target.value || undefined })}>
        <option value="">Any role</option>
        {facets.roles.map((r) => (
          <option key={r}>{r}</option>
        ))}
      </select>
      <MultiSelect
        label="Type"
        options={BANK_CATEGORIES.map((c) => ({ value: c, label: CATEGORY_LABELS[c] }))}
        value={value.categories ?? []}
        onChange={(categories) => set({ categories })}
      />
      <MultiSelect
        label="Difficulty"
        options={['easy', 'medium', 'hard'].map((d) => ({ value: d, label: capitalize(d) }))}
        value={value.difficulties ?? []}
        onChange={(difficulties) => set({ difficulties })}
      />
      {facets.stages.length > 0 && (
        <select
          className={styles.select}
          style={{ width: 'auto' }}
          aria-label="Round"
          value={value.stage ?? ''}
          onChange={(e) => set({ stage: e.target.value || undefined })}
        >
          <option value="">Any round</option>
          {facets.stages.map((s) => (
            <option key={s}>{s}</option>
          ))}
        </select>
      )}
      <select
        className={styles.select}
        style={{ width: 'auto' }}
        aria-label="Seniority"
        value={value.seniority ?? ''}
        onChange={(e) => set({ seniority: (e.target.value || undefined) as Seniority | undefined })}
      >
        <option value="">Any seniority</option>
        {SENIORITY.map((s) => (
          <option key={s.value} value={s.value}>
            {s.label}
          </option>
        ))}
      </select>
      <Button size="sm" variant="ghost" onClick={() => onChange(value.query ? { query: value.query } : {})}>
        Clear
      </Button>
    </div>
  );
}

// Whether any filter beyond the text query is set.
export function hasFilters(f: QuestionFilter): boolean {
  return Boolean(
    (f.companyIds && f.companyIds.length > 0) ||
    f.companyId ||
    f.role ||
    (f.categories && f.categories.length > 0) ||
    f.category ||
    (f.difficulties && f.difficulties.length > 0) ||
    f.difficulty ||
    f.stage ||
    f.seniority ||
    f.requireModelAnswer,
  );
}
