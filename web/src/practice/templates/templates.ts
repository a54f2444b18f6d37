// Interview templates: what a practice session is about (role, level, focus, difficulty, the
// interviewer's voice and notes, prepared questions), the categories and voices, and the rules
// that normalise every template read or written. The built-in templates are in builtIn.ts.

export type Difficulty = 'easy' | 'medium' | 'hard';
export type AnswerMode = 'spoken' | 'coding' | 'system_design';
export type QuestionCategory = 'behavioral' | 'technical' | 'coding' | 'system_design';
export type InterviewKind = 'spoken' | 'coding' | 'system_design';
export type CodingLanguage = 'javascript' | 'python' | 'sql';

export interface InterviewTemplate {
  id: string;
  title: string;
  category: string;
  mode: 'job_interview';
  roleLevel: string;
  focusAreas: string[];
  difficulty: Difficulty;
  voice: string;
  notes: string;
  productContext: string;
  customQuestions: string[];
  customModelAnswers?: string[];
  customQuestionCategories?: QuestionCategory[];
  answerMode: AnswerMode;
  builtIn?: boolean;
  // Read by a session when present, never kept by the store.
  codingLanguage?: CodingLanguage;
  bankQuestionIds?: string[];
}

// The per-template overrides of the settings a user may change on any template.
export interface TemplateSettingsPatch {
  voice?: string;
  difficulty?: Difficulty;
  focusAreas?: string[];
  notes?: string;
  productContext?: string;
  customQuestions?: string[];
  customQuestionCategories?: QuestionCategory[];
}

export const MAX_PREPARED_QUESTIONS = 20;
export const MAX_MODEL_ANSWERS = 10;
export const DEFAULT_AI_QUESTION_COUNT = 5;

export const INTERVIEW_CATEGORIES: ReadonlyArray<{ id: string; label: string }> = [
  { id: 'engineering', label: 'Engineering' },
  { id: 'executive', label: 'Executive' },
  { id: 'product', label: 'Product management' },
  { id: 'marketing', label: 'Marketing' },
  { id: 'finance', label: 'Finance' },
  { id: 'customer_success', label: 'Customer Success' },
  { id: 'general', label: 'General' },
];

export const INTERVIEW_VOICES: ReadonlyArray<{ id: string; label: string; description: string }> = [
  { id: 'nova', label: 'Becky', description: 'Clear, professional female interviewer' },
  { id: 'echo', label: 'John', description: 'Warm male interviewer' },
  { id: 'onyx', label: 'Brian', description: 'Deep, resonant interviewer' },
];

export const DEFAULT_VOICE = 'nova';

// Voices of earlier versions, mapped to the nearest of today's three.
export const LEGACY_VOICE_MAP: Readonly<Record<string, string>> = {
  shimmer: 'nova',
  coral: 'nova',
  sage: 'nova',
  alloy: 'nova',
  fable: 'echo',
  ash: 'echo',
  verse: 'echo',
  ballad: 'echo',
};

export const QUESTION_CATEGORIES: readonly QuestionCategory[] = ['behavioral', 'technical', 'coding', 'system_design'];

const DIFFICULTIES: readonly Difficulty[] = ['easy', 'medium', 'hard'];
const ANSWER_MODES: readonly AnswerMode[] = ['spoken', 'coding', 'system_design'];

function text(v: unknown): string {
  return typeof v === 'string' ? v.trim() : '';
}

export function normalizeCategory(v: unknown): string {
  const id = text(v);
  return INTERVIEW_CATEGORIES.some((c) => c.id === id) ? id : 'general';
}

export function normalizeVoice(v: unknown): string {
  const id = text(v).toLowerCase();
  if (INTERVIEW_VOICES.some((voice) => voice.id === id)) return id;
  return LEGACY_VOICE_MAP[id] ?? DEFAULT_VOICE;
}

export function normalizeDifficulty(v: unknown): Difficulty {
  const d = text(v).toLowerCase();
  return (DIFFICULTIES as readonly string[]).includes(d) ? (d as Difficulty) : 'medium';
}

export function normalizeQuestionCategory(v: unknown): QuestionCategory {
  const c = text(v)
    .toLowerCase()
    .replace(/[\s-]+/g, '_');
  return (QUESTION_CATEGORIES as readonly string[]).includes(c) ? (c as QuestionCategory) : 'behavioral';
}

// Trimmed texts of a list, empty ones dropped; anything but a list gives none.
export function cleanList(v: unknown): string[] {
  if (!Array.isArray(v)) return [];
  return v.map((x) => (typeof x === 'string' ? x.trim() : '')).filter((x) => x !== '');
}

// The answer mode a template's focus areas imply.
export function answerModeFromFocus(focusAreas: readonly string[]): AnswerMode {
  if (focusAreas.some((f) => /system[_\s-]?design/i.test(f))) return 'system_design';
  if (focusAreas.some((f) => /coding/i.test(f))) return 'coding';
  return 'spoken';
}

export function getInterviewCategoryLabel(id: string): string {
  return INTERVIEW_CATEGORIES.find((c) => c.id === id)?.label ?? 'General';
}

export function getInterviewVoiceLabel(id: string): string {
  return INTERVIEW_VOICES.find((v) => v.id === id)?.label ?? 'Becky';
}

// Prepared questions, non-empty, at most 20: each one is asked; without any the interviewer
// invents five.
export function getEffectiveQuestionCount(template: Pick<InterviewTemplate, 'customQuestions'>): number {
  const n = cleanList(template.customQuestions).length;
  return n > 0 ? Math.min(n, MAX_PREPARED_QUESTIONS) : DEFAULT_AI_QUESTION_COUNT;
}

type KindInput = Pick<InterviewTemplate, 'answerMode' | 'focusAreas' | 'title'>;

function joinedFocus(t: KindInput): string {
  return (t.focusAreas ?? []).join(' ').toLowerCase();
}

export function isCodingInterview(t: KindInput): boolean {
  if (t.answerMode === 'coding') return true;
  if (t.answerMode === 'system_design') return false;
  return joinedFocus(t).includes('coding') || /\bcoding\b/i.test(t.title ?? '');
}

export function isSystemDesignInterview(t: KindInput): boolean {
  if (t.answerMode === 'system_design') return true;
  const focus = joinedFocus(t);
  return focus.includes('system design') || focus.includes('system_design') || /system\s*design/i.test(t.title ?? '');
}

// The kind that picks a session's prompts: an explicit coding round wins, then a design round.
export function interviewKind(t: KindInput): InterviewKind {
  if (t.answerMode === 'coding') return 'coding';
  if (isSystemDesignInterview(t)) return 'system_design';
  if (isCodingInterview(t)) return 'coding';
  return 'spoken';
}

// The kind of one prepared question: its own category when it names coding or system design,
// a spoken question for any other category, the template's kind without one.
export function questionKind(t: KindInput & Pick<InterviewTemplate, 'customQuestionCategories'>, index: number): InterviewKind {
  const category = t.customQuestionCategories?.[index];
  if (category === undefined) return interviewKind(t);
  if (category === 'coding' || category === 'system_design') return category;
  return 'spoken';
}

// A template as stored: every field checked and trimmed, lists cut to their limits, fields the
// store does not keep dropped.
export function normalizeTemplate(raw: unknown, builtIn?: boolean): InterviewTemplate {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  const focusAreas = cleanList(r.focusAreas);
  const customQuestions = cleanList(r.customQuestions).slice(0, MAX_PREPARED_QUESTIONS);
  const out: InterviewTemplate = {
    id: text(r.id),
    title: text(r.title) || 'Untitled interview',
    category: normalizeCategory(r.category),
    mode: 'job_interview',
    roleLevel: text(r.roleLevel) || 'General role',
    focusAreas,
    difficulty: normalizeDifficulty(r.difficulty),
    voice: normalizeVoice(r.voice),
    notes: text(r.notes),
    productContext: text(r.productContext),
    customQuestions,
    answerMode: (ANSWER_MODES as readonly unknown[]).includes(r.answerMode) ? (r.answerMode as AnswerMode) : answerModeFromFocus(focusAreas),
    builtIn: builtIn ?? r.builtIn === true,
  };
  if (Array.isArray(r.customModelAnswers)) {
    const answers = r.customModelAnswers.slice(0, MAX_MODEL_ANSWERS).map((a) => (typeof a === 'string' ? a.trim() : ''));
    if (answers.some((a) => a !== '')) out.customModelAnswers = answers;
  }
  if (Array.isArray(r.customQuestionCategories)) {
    const categories = r.customQuestionCategories.slice(0, customQuestions.length).map(normalizeQuestionCategory);
    if (categories.length > 0) out.customQuestionCategories = categories;
  }
  return out;
}

// A settings patch with only the fields given in a usable form.
export function normalizeSettingsPatch(raw: unknown): TemplateSettingsPatch {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  const patch: TemplateSettingsPatch = {};
  if (r.voice !== undefined && r.voice !== null) patch.voice = normalizeVoice(r.voice);
  if (r.difficulty !== undefined && r.difficulty !== null) patch.difficulty = normalizeDifficulty(r.difficulty);
  if (Array.isArray(r.focusAreas)) patch.focusAreas = cleanList(r.focusAreas);
  if (typeof r.notes === 'string') patch.notes = r.notes.trim();
  if (typeof r.productContext === 'string') patch.productContext = r.productContext.trim();
  if (Array.isArray(r.customQuestions)) patch.customQuestions = cleanList(r.customQuestions).slice(0, MAX_PREPARED_QUESTIONS);
  if (Array.isArray(r.customQuestionCategories)) {
    patch.customQuestionCategories = r.customQuestionCategories.slice(0, MAX_PREPARED_QUESTIONS).map(normalizeQuestionCategory);
  }
  return patch;
}

// The patch applied field by field: only the fields present in it change.
export function applySettingsPatch(template: InterviewTemplate, patch: TemplateSettingsPatch | undefined): InterviewTemplate {
  if (!patch) return template;
  const out: InterviewTemplate = { ...template };
  for (const [key, value] of Object.entries(patch)) {
    if (value !== undefined) (out as unknown as Record<string, unknown>)[key] = Array.isArray(value) ? [...value] : value;
  }
  return out;
}

export function blankInterviewTemplate(): InterviewTemplate {
  return {
    id: '',
    title: '',
    category: 'general',
    mode: 'job_interview',
    roleLevel: '',
    focusAreas: [],
    difficulty: 'medium',
    voice: DEFAULT_VOICE,
    notes: '',
    productContext: '',
    customQuestions: [],
    answerMode: 'spoken',
  };
}

function randomBase36(n: number): string {
  let out = '';
  while (out.length < n) out += Math.random().toString(36).slice(2);
  return out.slice(0, n);
}

export function newCustomTemplateId(now = Date.now()): string {
  return `custom-${now.toString(36)}-${randomBase36(5)}`;
}

// The creation time a "custom-…" id carries, or 0.
export function customTemplateTime(id: string): number {
  const m = /^custom-([0-9a-z]+)-/.exec(id);
  if (!m) return 0;
  const t = parseInt(m[1]!, 36);
  return Number.isFinite(t) ? t : 0;
}
