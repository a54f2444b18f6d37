// The state of the interview editor: the template's fields and question rows as edited, the
// job-posting research (its form, progress, notes and brief) and the save.
import { useRef, useState } from 'react';
import { errorText, isAbortError } from '../../bridge';
import { toast } from '../../ui';
import { saveInterviewTemplate } from '../templates/templateStore';
import { MAX_PREPARED_QUESTIONS, blankInterviewTemplate, type Difficulty, type InterviewTemplate } from '../templates/templates';
import { appendNewQuestions, rowsOf, rowsToTemplateFields, type Row } from './editorRows';
import { generateInterviewDraftFromJobPosting, type ResearchTools } from './jobPosting';
import { splitFocusAreas } from './TemplateCard';

export const NAME_REQUIRED = 'Give this interview type a name.';
export const ROLE_REQUIRED = 'What role or level is this interview for?';

export interface TemplateEditorSource {
  initial?: InterviewTemplate;
  seed?: InterviewTemplate;
  initialResearchNotes?: string[];
  initialResearchBrief?: string;
  onSaved: (template: InterviewTemplate) => void;
  researchTools?: ResearchTools;
}

// The fields edited as the user types them (focus areas as one text).
export interface EditorFields {
  title: string;
  category: string;
  roleLevel: string;
  focus: string;
  difficulty: Difficulty;
  voice: string;
  notes: string;
}

export interface ResearchForm {
  open: boolean;
  company: string;
  description: string;
  profile: string;
}

function fieldsOf(t: InterviewTemplate): EditorFields {
  return {
    title: t.title,
    category: t.category,
    roleLevel: t.roleLevel,
    focus: t.focusAreas.join(', '),
    difficulty: t.difficulty,
    voice: t.voice,
    notes: t.notes,
  };
}

export function useTemplateEditor({ initial, seed, initialResearchNotes = [], initialResearchBrief = '', onSaved, researchTools }: TemplateEditorSource) {
  const start = seed ?? initial ?? blankInterviewTemplate();
  const copy = initial?.builtIn === true;
  const id = seed ? '' : copy ? '' : (initial?.id ?? '');
  const [fields, setFields] = useState<EditorFields>(() => fieldsOf(start));
  const [rows, setRows] = useState<Row[]>(() => rowsOf(start, !copy));
  const [error, setError] = useState('');
  const [research, setResearch] = useState<ResearchForm>({ open: false, company: '', description: '', profile: '' });
  const [progress, setProgress] = useState('');
  const [researchNotes, setResearchNotes] = useState<string[]>(initialResearchNotes);
  const [brief, setBrief] = useState(initialResearchBrief);
  const abort = useRef<AbortController | null>(null);

  const filled = rows.filter((r) => r.question.trim() !== '');
  const setField = <K extends keyof EditorFields>(key: K, value: EditorFields[K]) => setFields((f) => ({ ...f, [key]: value }));

  const runResearch = async (mode: 'replace' | 'append') => {
    abort.current?.abort();
    const controller = new AbortController();
    abort.current = controller;
    setError('');
    try {
      const result = await generateInterviewDraftFromJobPosting({
        input: { companyName: research.company, jobDescription: research.description, companyProfile: research.profile, roleHint: fields.roleLevel },
        onProgress: setProgress,
        signal: controller.signal,
        tools: researchTools,
      });
      if (controller.signal.aborted) return;
      const found = rowsOf(result.draft, true);
      if (mode === 'replace') {
        setFields(fieldsOf(result.draft));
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

  const stopResearch = () => abort.current?.abort();

  const save = () => {
    if (!fields.title.trim()) return setError(NAME_REQUIRED);
    if (!fields.roleLevel.trim()) return setError(ROLE_REQUIRED);
    const kept = filled.slice(0, MAX_PREPARED_QUESTIONS);
    const template: Partial<InterviewTemplate> = {
      ...(initial && !copy && !seed ? initial : {}),
      id,
      title: fields.title,
      category: fields.category,
      mode: 'job_interview',
      roleLevel: fields.roleLevel,
      focusAreas: splitFocusAreas(fields.focus, /[,;\n]/),
      difficulty: fields.difficulty,
      voice: fields.voice,
      notes: fields.notes,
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

  return {
    // An existing template of the user's own (a built-in is edited as a copy).
    editing: Boolean(initial) && !copy,
    fields,
    setField,
    rows,
    setRows,
    filled: filled.length,
    error,
    research,
    setResearch,
    busy: progress !== '',
    progress,
    researchNotes,
    brief,
    runResearch,
    stopResearch,
    save,
  };
}
