// The editor's job-posting research: the company, the posting and its profile, the two ways to
// research (replace the draft, or add questions to it), its progress and its notes.
import { AlertBanner, Button } from '../../ui';
import styles from '../base/practice.module.css';
import type { ResearchForm } from './useTemplateEditor';

export interface JobPostingResearchProps {
  form: ResearchForm;
  onChange: (form: ResearchForm) => void;
  busy: boolean;
  progress: string;
  notes: readonly string[];
  onResearch: (mode: 'replace' | 'append') => void;
  onStop: () => void;
}

export function JobPostingResearch({ form, onChange, busy, progress, notes, onResearch, onStop }: JobPostingResearchProps) {
  return (
    <div className={styles.card}>
      <label className={styles.field}>
        <span>Company name</span>
        <input className={styles.input} value={form.company} onChange={(e) => onChange({ ...form, company: e.target.value })} />
      </label>
      <label className={styles.field}>
        <span>Job description</span>
        <textarea className={styles.textarea} value={form.description} onChange={(e) => onChange({ ...form, description: e.target.value })} />
      </label>
      <label className={styles.field}>
        <span>Company profile</span>
        <textarea className={styles.textarea} value={form.profile} onChange={(e) => onChange({ ...form, profile: e.target.value })} />
      </label>
      <div className={styles.row}>
        <Button variant="primary" disabled={busy} onClick={() => onResearch('replace')}>
          Research &amp; replace
        </Button>
        <Button disabled={busy} onClick={() => onResearch('append')}>
          Research more (append)
        </Button>
        {busy && (
          <Button variant="ghost" onClick={onStop}>
            Stop
          </Button>
        )}
      </div>
      {busy && <AlertBanner variant="loading" title={progress} />}
      {notes.length > 0 && (
        <ul className={styles.list}>
          {notes.map((n) => (
            <li key={n} className={styles.hint}>
              {n}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
