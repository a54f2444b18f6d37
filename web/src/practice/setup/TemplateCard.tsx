// One interview on the set-up screen: its summary, the details with the prepared questions to
// choose from, and for the user's own interviews the inline settings.
import { ChevronDown, ChevronUp, Pencil, Sparkles, Trash2, Wand2 } from 'lucide-react';
import { useState } from 'react';
import { Button } from '../../ui';
import { Badge, capitalize } from '../base/parts';
import styles from '../base/practice.module.css';
import { updateInterviewTemplateSettings } from '../templates/templateStore';
import {
  INTERVIEW_VOICES,
  MAX_PREPARED_QUESTIONS,
  QUESTION_CATEGORIES,
  getEffectiveQuestionCount,
  getInterviewCategoryLabel,
  normalizeQuestionCategory,
  type Difficulty,
  type InterviewTemplate,
  type QuestionCategory,
} from '../templates/templates';

export const QUESTION_CATEGORY_LABELS: Readonly<Record<QuestionCategory, string>> = {
  behavioral: 'Behavioral',
  technical: 'Technical',
  coding: 'Coding',
  system_design: 'System design',
};

export function templateSummary(t: InterviewTemplate): string {
  const parts = [capitalize(t.difficulty), `${getEffectiveQuestionCount(t)} questions`];
  const focus = t.focusAreas.slice(0, 2).join(', ');
  if (focus) parts.push(focus);
  return parts.join(' · ');
}

// The template with only the chosen prepared questions, in list order, with their categories
// (a question without one takes the first category, else "behavioral") and model answers.
export function withSelectedQuestions(t: InterviewTemplate, selected: ReadonlySet<number>): InterviewTemplate {
  const indices = t.customQuestions.map((_, i) => i).filter((i) => selected.has(i));
  if (indices.length === t.customQuestions.length) return t;
  const fallback = t.customQuestionCategories?.[0] ?? 'behavioral';
  const out: InterviewTemplate = {
    ...t,
    customQuestions: indices.map((i) => t.customQuestions[i]!),
    customQuestionCategories: indices.map((i) => t.customQuestionCategories?.[i] ?? fallback),
  };
  if (t.customModelAnswers) out.customModelAnswers = indices.map((i) => t.customModelAnswers?.[i] ?? '');
  else delete out.customModelAnswers;
  if (t.bankQuestionIds) out.bankQuestionIds = indices.map((i) => t.bankQuestionIds?.[i] ?? '');
  return out;
}

export function splitFocusAreas(text: string, separators = /,/): string[] {
  return text
    .split(separators)
    .map((s) => s.trim())
    .filter((s) => s !== '');
}

const DIFFICULTIES: Difficulty[] = ['easy', 'medium', 'hard'];

function InlineSettings({ template, onChanged }: { template: InterviewTemplate; onChanged: () => void }) {
  const [focus, setFocus] = useState(template.focusAreas.join(', '));
  const [questions, setQuestions] = useState(template.customQuestions);
  const [notes, setNotes] = useState(template.notes);
  const store = (patch: Record<string, unknown>) => {
    updateInterviewTemplateSettings(template.id, patch);
    onChanged();
  };
  const categories = template.customQuestionCategories ?? [];
  const storeQuestions = (list: string[], cats: QuestionCategory[]) => {
    const kept = list.map((q, i) => [q.trim(), cats[i] ?? 'behavioral'] as const).filter(([q]) => q !== '');
    store({ customQuestions: kept.map(([q]) => q), customQuestionCategories: kept.map(([, c]) => c) });
  };
  return (
    <div className={styles.stack} data-testid="inline-settings">
      <div className={styles.row} role="group" aria-label="Difficulty">
        {DIFFICULTIES.map((d) => (
          <button key={d} type="button" className={styles.chip} aria-pressed={template.difficulty === d} onClick={() => store({ difficulty: d })}>
            {capitalize(d)}
          </button>
        ))}
      </div>
      <div className={styles.row} role="group" aria-label="Interviewer voice">
        {INTERVIEW_VOICES.map((v) => (
          <button key={v.id} type="button" className={styles.chip} aria-pressed={template.voice === v.id} title={v.description} onClick={() => store({ voice: v.id })}>
            {v.label}
          </button>
        ))}
      </div>
      <label className={styles.field}>
        <span>Focus areas (comma-separated)</span>
        <input
          className={styles.input}
          value={focus}
          onChange={(e) => setFocus(e.target.value)}
          onBlur={() => store({ focusAreas: splitFocusAreas(focus) })}
          onKeyDown={(e) => {
            if (e.key === 'Enter') store({ focusAreas: splitFocusAreas(focus) });
          }}
        />
      </label>
      <div className={styles.field}>
        <span>
          Questions ({questions.filter((q) => q.trim() !== '').length}/{MAX_PREPARED_QUESTIONS})
        </span>
        {questions.map((q, i) => (
          <div key={i} className={styles.row}>
            <input
              className={styles.input}
              style={{ flex: 1 }}
              aria-label={`Question ${i + 1}`}
              value={q}
              onChange={(e) => setQuestions(questions.map((x, j) => (j === i ? e.target.value : x)))}
              onBlur={() => storeQuestions(questions, categories)}
            />
            <select
              className={styles.select}
              style={{ width: 'auto' }}
              aria-label={`Category of question ${i + 1}`}
              value={categories[i] ?? 'behavioral'}
              onChange={(e) =>
                storeQuestions(
                  questions,
                  questions.map((_, j) => (j === i ? normalizeQuestionCategory(e.target.value) : (categories[j] ?? 'behavioral'))),
                )
              }
            >
              {QUESTION_CATEGORIES.map((c) => (
                <option key={c} value={c}>
                  {QUESTION_CATEGORY_LABELS[c]}
                </option>
              ))}
            </select>
          </div>
        ))}
        {questions.length < MAX_PREPARED_QUESTIONS && (
          <div>
            <Button size="sm" onClick={() => setQuestions([...questions, ''])}>
              Add question
            </Button>
          </div>
        )}
      </div>
      <label className={styles.field}>
        <span>Notes for the interviewer</span>
        <textarea className={styles.textarea} value={notes} onChange={(e) => setNotes(e.target.value)} onBlur={() => store({ notes })} />
      </label>
    </div>
  );
}

export interface TemplateCardProps {
  template: InterviewTemplate;
  isNew?: boolean;
  onStart: (template: InterviewTemplate) => void;
  onChanged: () => void;
  onEditType: (template: InterviewTemplate) => void;
  onRefine?: (template: InterviewTemplate) => void;
  onDelete?: (template: InterviewTemplate) => void;
}

export function TemplateDetails({ template, onStart }: { template: InterviewTemplate; onStart: (template: InterviewTemplate) => void }) {
  const count = template.customQuestions.length;
  const [selected, setSelected] = useState<Set<number>>(() => new Set(template.customQuestions.map((_, i) => i)));
  const some = selected.size > 0 && selected.size < count;
  return (
    <div className={styles.stack}>
      {template.notes && <p className={styles.hint}>{template.notes}</p>}
      {count > 0 && (
        <>
          <div className={styles.row}>
            <Button size="sm" variant="ghost" onClick={() => setSelected(new Set(template.customQuestions.map((_, i) => i)))}>
              Select all
            </Button>
            <Button size="sm" variant="ghost" onClick={() => setSelected(new Set())}>
              Clear
            </Button>
          </div>
          <ol className={styles.questionList}>
            {template.customQuestions.map((q, i) => (
              <li key={i}>
                <label>
                  <input
                    type="checkbox"
                    checked={selected.has(i)}
                    onChange={() => {
                      const next = new Set(selected);
                      if (next.has(i)) next.delete(i);
                      else next.add(i);
                      setSelected(next);
                    }}
                  />
                  <span>{q}</span>
                </label>
              </li>
            ))}
          </ol>
        </>
      )}
      <div>
        <Button variant="primary" disabled={count > 0 && selected.size === 0} onClick={() => onStart(withSelectedQuestions(template, selected))}>
          {some ? `Practice ${selected.size} selected` : 'Start practice'}
        </Button>
      </div>
    </div>
  );
}

export function TemplateCard({ template, isNew, onStart, onChanged, onEditType, onRefine, onDelete }: TemplateCardProps) {
  const [expanded, setExpanded] = useState(false);
  const [editing, setEditing] = useState(false);
  const own = !template.builtIn;
  return (
    <article className={`${styles.card} ${isNew ? styles.cardNew : ''}`} data-testid="template-card" aria-label={template.title}>
      <div className={styles.spread}>
        <h3>{template.title}</h3>
        {isNew && <Badge tone="primary">New</Badge>}
      </div>
      <div className={styles.row}>
        <Badge>{getInterviewCategoryLabel(template.category)}</Badge>
        <span className={styles.hint}>{template.roleLevel}</span>
      </div>
      <p className={styles.hint}>{templateSummary(template)}</p>
      <div className={styles.row}>
        <Button size="sm" onClick={() => setExpanded(!expanded)} aria-expanded={expanded}>
          {expanded ? <ChevronUp size={14} /> : <ChevronDown size={14} />}
          Details
        </Button>
        {own ? (
          <>
            <Button size="sm" variant="ghost" onClick={() => setEditing(!editing)} aria-pressed={editing}>
              <Pencil size={14} /> Edit
            </Button>
            {onRefine && (
              <Button size="sm" variant="ghost" onClick={() => onRefine(template)}>
                <Sparkles size={14} /> Refine
              </Button>
            )}
            <Button size="sm" variant="ghost" onClick={() => onEditType(template)}>
              <Wand2 size={14} /> Edit type
            </Button>
            {onDelete && (
              <Button size="sm" variant="ghost" aria-label={`Delete ${template.title}`} onClick={() => onDelete(template)}>
                <Trash2 size={14} />
              </Button>
            )}
          </>
        ) : (
          <Button size="sm" variant="ghost" onClick={() => onEditType(template)}>
            <Wand2 size={14} /> Customize
          </Button>
        )}
      </div>
      {editing && own && <InlineSettings template={template} onChanged={onChanged} />}
      {expanded && <TemplateDetails key={template.customQuestions.join('\n')} template={template} onStart={onStart} />}
    </article>
  );
}
