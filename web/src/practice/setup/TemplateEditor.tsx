// Editing a whole interview type: from an existing template (a built-in is edited as a copy),
// from a drafted one, or from nothing; with job-posting research that replaces the draft or
// adds questions to it. The state is `useTemplateEditor`'s; this shows it.
import { Button, Markdown } from '../../ui';
import { capitalize } from '../base/parts';
import styles from '../base/practice.module.css';
import { INTERVIEW_CATEGORIES, INTERVIEW_VOICES, MAX_PREPARED_QUESTIONS } from '../templates/templates';
import { JobPostingResearch } from './JobPostingResearch';
import { useTemplateEditor, type TemplateEditorSource } from './useTemplateEditor';

export { NAME_REQUIRED, ROLE_REQUIRED } from './useTemplateEditor';

export interface TemplateEditorProps extends TemplateEditorSource {
  onCancel: () => void;
}

export function TemplateEditor({ onCancel, ...source }: TemplateEditorProps) {
  const editor = useTemplateEditor(source);
  const { fields, setField, rows, setRows, research, setResearch } = editor;
  return (
    <section className={styles.stack} aria-label="Interview editor">
      <div className={styles.spread}>
        <h2>{editor.editing ? 'Edit interview' : 'New interview'}</h2>
        <Button size="sm" onClick={() => setResearch({ ...research, open: !research.open })} aria-expanded={research.open}>
          From job posting
        </Button>
      </div>
      {research.open && (
        <JobPostingResearch
          form={research}
          onChange={setResearch}
          busy={editor.busy}
          progress={editor.progress}
          notes={editor.researchNotes}
          onResearch={(mode) => void editor.runResearch(mode)}
          onStop={editor.stopResearch}
        />
      )}
      {editor.brief && (
        <details className={styles.card}>
          <summary>Research brief</summary>
          <Markdown>{editor.brief}</Markdown>
        </details>
      )}
      <label className={styles.field}>
        <span>Name</span>
        <input className={styles.input} value={fields.title} onChange={(e) => setField('title', e.target.value)} />
      </label>
      <label className={styles.field}>
        <span>Category</span>
        <select className={styles.select} value={fields.category} onChange={(e) => setField('category', e.target.value)}>
          {INTERVIEW_CATEGORIES.map((c) => (
            <option key={c.id} value={c.id}>
              {c.label}
            </option>
          ))}
        </select>
      </label>
      <label className={styles.field}>
        <span>Role / level</span>
        <input className={styles.input} value={fields.roleLevel} onChange={(e) => setField('roleLevel', e.target.value)} />
      </label>
      <label className={styles.field}>
        <span>Focus areas</span>
        <textarea className={styles.textarea} value={fields.focus} onChange={(e) => setField('focus', e.target.value)} />
      </label>
      <div className={styles.row} role="group" aria-label="Difficulty">
        {(['easy', 'medium', 'hard'] as const).map((d) => (
          <button key={d} type="button" className={styles.chip} aria-pressed={fields.difficulty === d} onClick={() => setField('difficulty', d)}>
            {capitalize(d)}
          </button>
        ))}
      </div>
      <div className={styles.row} role="group" aria-label="Interviewer voice">
        {INTERVIEW_VOICES.map((v) => (
          <button key={v.id} type="button" className={styles.chip} aria-pressed={fields.voice === v.id} title={v.description} onClick={() => setField('voice', v.id)}>
            {v.label}
          </button>
        ))}
      </div>
      <div className={styles.field}>
        <span>
          Practice questions {editor.filled}/{MAX_PREPARED_QUESTIONS} (asked in order; leave empty for AI-generated questions)
        </span>
        {rows.map((r, i) => (
          <div key={i} className={styles.row}>
            <input
              className={styles.input}
              style={{ flex: 1 }}
              aria-label={`Practice question ${i + 1}`}
              value={r.question}
              onChange={(e) => setRows(rows.map((x, j) => (j === i ? { ...x, question: e.target.value } : x)))}
            />
            <Button size="sm" variant="ghost" aria-label={`Remove question ${i + 1}`} onClick={() => setRows(rows.filter((_, j) => j !== i))}>
              ×
            </Button>
          </div>
        ))}
        {rows.length < MAX_PREPARED_QUESTIONS && (
          <div>
            <Button size="sm" onClick={() => setRows([...rows, { question: '' }])}>
              Add question
            </Button>
          </div>
        )}
      </div>
      <label className={styles.field}>
        <span>Notes</span>
        <textarea className={styles.textarea} value={fields.notes} onChange={(e) => setField('notes', e.target.value)} />
      </label>
      {editor.error && (
        <p className={styles.error} role="alert">
          {editor.error}
        </p>
      )}
      <div className={styles.row}>
        <Button variant="primary" onClick={editor.save}>
          Save
        </Button>
        <Button onClick={onCancel}>Cancel</Button>
      </div>
    </section>
  );
}
