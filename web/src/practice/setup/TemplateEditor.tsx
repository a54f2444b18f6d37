// Editing a whole interview type: from an existing template (a built-in is edited as a copy),
// from a drafted one, or from nothing; with job-posting research that replaces the draft or
// adds questions to it.
import { useRef, useState } from 'react';
import { errorText, isAbortError } from '../../bridge';
import { AlertBanner, Button, Markdown, toast } from '../../ui';
import { capitalize } from '../parts';
import styles from '../practice.module.css';
import { saveInterviewTemplate } from '../templates/templateStore';
import {
  INTERVIEW_CATEGORIES,
  INTERVIEW_VOICES,
  MAX_PREPARED_QUESTIONS,
  blankInterviewTemplate,
  type Difficulty,
  type InterviewTemplate,
  type QuestionCategory,
} from '../templates/templates';
import { generateInterviewDraftFromJobPosting, type ResearchTools } from './jobPosting';
import { splitFocusAreas } from './TemplateCard';

export const NAME_REQUIRED = 'Give this interview type a name.';
export const ROLE_REQUIRED = 'What role or level is this interview for?';

interface Row {
  question: string;
  category?: QuestionCategory;
  // The prepared answer (for a design question, its guide) and the question it was written for:
  // it goes with the question while the question keeps its wording.
  modelAnswer?: string;
  answerFor?: string;
}

// The editor's rows of a template: its questions, with their categories and prepared answers
// when the template's own (a built-in's copy starts from its questions alone).
function rowsOf(t: InterviewTemplate, withDetails: boolean): Row[] {
  return t.customQuestions.map((question, i) => {
    const row: Row = { question };
    if (!withDetails) return row;
    const category = t.customQuestionCategories?.[i];
    const answer = t.customModelAnswers?.[i];
    if (category) row.category = category;
    if (answer) Object.assign(row, { modelAnswer: answer, answerFor: question.trim() });
    return row;
  });
}

// The rows as the template stores them: categories and prepared answers by position, each
// list only when some row has one (a question added without a category is a behavioural one);
// an answer whose question was reworded is left out.
function rowsToTemplateFields(rows: readonly Row[]): Pick<InterviewTemplate, 'customQuestions' | 'customQuestionCategories' | 'customModelAnswers'> {
  const fields: Pick<InterviewTemplate, 'customQuestions' | 'customQuestionCategories' | 'customModelAnswers'> = {
    customQuestions: rows.map((r) => r.question.trim()),
  };
  if (rows.some((r) => r.category)) fields.customQuestionCategories = rows.map((r) => r.category ?? 'behavioral');
  const answers = rows.map((r) => (r.modelAnswer && r.answerFor === r.question.trim() ? r.modelAnswer : ''));
  if (answers.some((a) => a !== '')) fields.customModelAnswers = answers;
  return fields;
}

// New questions only: compared case-insensitively after trimming, appended up to the limit.
export function appendNewQuestions(rows: readonly Row[], found: readonly Row[], limit = MAX_PREPARED_QUESTIONS): { rows: Row[]; added: number } {
  const seen = new Set(rows.map((r) => r.question.trim().toLowerCase()).filter((q) => q !== ''));
  const out = rows.filter((r) => r.question.trim() !== '');
  let added = 0;
  for (const r of found) {
    const key = r.question.trim().toLowerCase();
    if (!key || seen.has(key) || out.length >= limit) continue;
    seen.add(key);
    out.push({ ...r, question: r.question.trim() });
    added += 1;
  }
  return { rows: out, added };
}

export interface TemplateEditorProps {
  initial?: InterviewTemplate;
  seed?: InterviewTemplate;
  initialResearchNotes?: string[];
  initialResearchBrief?: string;
  onCancel: () => void;
  onSaved: (template: InterviewTemplate) => void;
  researchTools?: ResearchTools;
}

export function TemplateEditor({ initial, seed, initialResearchNotes = [], initialResearchBrief = '', onCancel, onSaved, researchTools }: TemplateEditorProps) {
  const start = seed ?? initial ?? blankInterviewTemplate();
  const copy = initial?.builtIn === true;
  const id = seed ? '' : copy ? '' : (initial?.id ?? '');
  const [title, setTitle] = useState(start.title);
  const [category, setCategory] = useState(start.category);
  const [roleLevel, setRoleLevel] = useState(start.roleLevel);
  const [focus, setFocus] = useState(start.focusAreas.join(', '));
  const [difficulty, setDifficulty] = useState<Difficulty>(start.difficulty);
  const [voice, setVoice] = useState(start.voice);
  const [rows, setRows] = useState<Row[]>(() => rowsOf(start, !copy));
  const [notes, setNotes] = useState(start.notes);
  const [error, setError] = useState('');
  const [research, setResearch] = useState({ open: false, company: '', description: '', profile: '' });
  const [progress, setProgress] = useState('');
  const [researchNotes, setResearchNotes] = useState<string[]>(initialResearchNotes);
  const [brief, setBrief] = useState(initialResearchBrief);
  const abort = useRef<AbortController | null>(null);

  const filled = rows.filter((r) => r.question.trim() !== '');

  const runResearch = async (mode: 'replace' | 'append') => {
    abort.current?.abort();
    const controller = new AbortController();
    abort.current = controller;
    setError('');
    try {
      const result = await generateInterviewDraftFromJobPosting({
        input: { companyName: research.company, jobDescription: research.description, companyProfile: research.profile, roleHint: roleLevel },
        onProgress: setProgress,
        signal: controller.signal,
        tools: researchTools,
      });
      if (controller.signal.aborted) return;
      const found = rowsOf(result.draft, true);
      if (mode === 'replace') {
        const d = result.draft;
        setTitle(d.title);
        setCategory(d.category);
        setRoleLevel(d.roleLevel);
        setFocus(d.focusAreas.join(', '));
        setDifficulty(d.difficulty);
        setVoice(d.voice);
        setNotes(d.notes);
        setRows(found.slice(0, MAX_PREPARED_QUESTIONS));
        setBrief(result.researchBrief);
        setResearchNotes(result.researchNotes);
      } else {
        const next = appendNewQuestions(rows, found);
        setRows(next.rows);
        setResearchNotes(result.researchNotes);
        if (next.added > 0) toast(`Added ${next.added} researched ${next.added === 1 ? 'question' : 'questions'}`);
        else toast('No new questions to add', { variant: 'info' });
      }
    } catch (reason) {
      if (!controller.signal.aborted && !isAbortError(reason)) setError(errorText(reason));
    } finally {
      if (abort.current === controller) {
        abort.current = null;
        setProgress('');
      }
    }
  };

  const save = () => {
    if (!title.trim()) return setError(NAME_REQUIRED);
    if (!roleLevel.trim()) return setError(ROLE_REQUIRED);
    const kept = filled.slice(0, MAX_PREPARED_QUESTIONS);
    const template: Partial<InterviewTemplate> = {
      ...(initial && !copy && !seed ? initial : {}),
      id,
      title,
      category,
      mode: 'job_interview',
      roleLevel,
      focusAreas: splitFocusAreas(focus, /[,;\n]/),
      difficulty,
      voice,
      notes,
      productContext: start.productContext,
      answerMode: start.answerMode,
    };
    delete template.customQuestionCategories;
    delete template.customModelAnswers;
    Object.assign(template, rowsToTemplateFields(kept));
    const saved = saveInterviewTemplate(template);
    toast(copy || !initial ? 'Saved to Personalized' : 'Saved', { description: `“${saved.title}” is ready to practice.` });
    onSaved(saved);
  };

  const busy = progress !== '';
  return (
    <section className={styles.stack} aria-label="Interview editor">
      <div className={styles.spread}>
        <h2>{initial && !copy ? 'Edit interview' : 'New interview'}</h2>
        <Button size="sm" onClick={() => setResearch({ ...research, open: !research.open })} aria-expanded={research.open}>
          From job posting
        </Button>
      </div>
      {research.open && (
        <div className={styles.card}>
          <label className={styles.field}>
            <span>Company name</span>
            <input className={styles.input} value={research.company} onChange={(e) => setResearch({ ...research, company: e.target.value })} />
          </label>
          <label className={styles.field}>
            <span>Job description</span>
            <textarea className={styles.textarea} value={research.description} onChange={(e) => setResearch({ ...research, description: e.target.value })} />
          </label>
          <label className={styles.field}>
            <span>Company profile</span>
            <textarea className={styles.textarea} value={research.profile} onChange={(e) => setResearch({ ...research, profile: e.target.value })} />
          </label>
          <div className={styles.row}>
            <Button variant="primary" disabled={busy} onClick={() => void runResearch('replace')}>
              Research &amp; replace
            </Button>
            <Button disabled={busy} onClick={() => void runResearch('append')}>
              Research more (append)
            </Button>
            {busy && (
              <Button variant="ghost" onClick={() => abort.current?.abort()}>
                Stop
              </Button>
            )}
          </div>
          {busy && <AlertBanner variant="loading" title={progress} />}
          {researchNotes.length > 0 && (
            <ul className={styles.list}>
              {researchNotes.map((n) => (
                <li key={n} className={styles.hint}>
                  {n}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      {brief && (
        <details className={styles.card}>
          <summary>Research brief</summary>
          <Markdown>{brief}</Markdown>
        </details>
      )}
      <label className={styles.field}>
        <span>Name</span>
        <input className={styles.input} value={title} onChange={(e) => setTitle(e.target.value)} />
      </label>
      <label className={styles.field}>
        <span>Category</span>
        <select className={styles.select} value={category} onChange={(e) => setCategory(e.target.value)}>
          {INTERVIEW_CATEGORIES.map((c) => (
            <option key={c.id} value={c.id}>
              {c.label}
            </option>
          ))}
        </select>
      </label>
      <label className={styles.field}>
        <span>Role / level</span>
        <input className={styles.input} value={roleLevel} onChange={(e) => setRoleLevel(e.target.value)} />
      </label>
      <label className={styles.field}>
        <span>Focus areas</span>
        <textarea className={styles.textarea} value={focus} onChange={(e) => setFocus(e.target.value)} />
      </label>
      <div className={styles.row} role="group" aria-label="Difficulty">
        {(['easy', 'medium', 'hard'] as const).map((d) => (
          <button key={d} type="button" className={styles.chip} aria-pressed={difficulty === d} onClick={() => setDifficulty(d)}>
            {capitalize(d)}
          </button>
        ))}
      </div>
      <div className={styles.row} role="group" aria-label="Interviewer voice">
        {INTERVIEW_VOICES.map((v) => (
          <button key={v.id} type="button" className={styles.chip} aria-pressed={voice === v.id} title={v.description} onClick={() => setVoice(v.id)}>
            {v.label}
          </button>
        ))}
      </div>
      <div className={styles.field}>
        <span>
          Practice questions {filled.length}/{MAX_PREPARED_QUESTIONS} (asked in order; leave empty for AI-generated questions)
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
        <textarea className={styles.textarea} value={notes} onChange={(e) => setNotes(e.target.value)} />
      </label>
      {error && <p className={styles.error} role="alert">{error}</p>}
      <div className={styles.row}>
        <Button variant="primary" onClick={save}>
          Save
        </Button>
        <Button onClick={onCancel}>Cancel</Button>
      </div>
    </section>
  );
}
