// Transient practice templates built from chosen bank questions (never stored), and the mixed
// selection across several companies.
import { blankInterviewTemplate, normalizeQuestionCategory, type InterviewTemplate } from '../templates/templates';
import { MAX_BANK_PRACTICE, type BankCompany, type BankQuestion } from './bankQueries';
import { formatBankQuestion } from './formatQuestion';
import { categoryLabel } from './labels';

export const BANK_ROLE_LEVEL = 'Software Engineer';

export interface BankTemplateInput {
  id: string;
  title: string;
  roleLevel: string;
  questions: readonly BankQuestion[];
  notes?: string;
}

export function buildBankPracticeTemplate({ id, title, roleLevel, questions, notes }: BankTemplateInput): InterviewTemplate | null {
  const chosen = questions.slice(0, MAX_BANK_PRACTICE);
  if (chosen.length === 0) return null;
  const categories = chosen.map((q) => q.category);
  const all = (c: string) => categories.every((x) => x === c);
  const t: InterviewTemplate = { ...blankInterviewTemplate(), id, title, roleLevel, category: 'engineering' };
  let note: string;
  if (all('system_design')) {
    t.focusAreas = ['system design', 'scalability', 'architecture'];
    t.answerMode = 'system_design';
    note = 'System design practice from the question bank.';
  } else if (all('coding')) {
    t.focusAreas = ['coding', 'algorithms', 'problem solving'];
    t.answerMode = 'coding';
    note = 'Coding practice from the question bank.';
  } else {
    t.answerMode = 'spoken';
    note =
      new Set(categories).size > 1 ? 'Mixed-category practice from the question bank.' : `Practice ${categoryLabel(categories[0]!)} questions from the question bank.`;
  }
  t.notes = notes ?? note;
  t.customQuestions = chosen.map((q) => formatBankQuestion(q.question));
  t.customModelAnswers = chosen.map((q) => q.model_answer ?? '');
  t.customQuestionCategories = chosen.map((q) => normalizeQuestionCategory(q.category));
  t.bankQuestionIds = chosen.map((q) => q.id);
  return t;
}

// Round-robin over the lists (the first of each in order, then the second of each, …) up to
// `max` questions.
export function interleaveQuestions<T>(lists: ReadonlyArray<readonly T[]>, max = MAX_BANK_PRACTICE): T[] {
  const out: T[] = [];
  for (let i = 0; out.length < max; i++) {
    let any = false;
    for (const list of lists) {
      if (i < list.length) {
        any = true;
        out.push(list[i]!);
        if (out.length === max) break;
      }
    }
    if (!any) break;
  }
  return out;
}

export function mixedTitle(names: readonly string[]): string {
  if (names.length <= 2) return `Mixed: ${names.join(' & ')}`;
  return `Mixed: ${names.slice(0, 2).join(', ')} +${names.length - 2}`;
}

export function mixedNotes(names: readonly string[]): string {
  return `Mixed practice from ${names.join(', ')}.`;
}

export function bankTemplateId(kind: 'company' | 'mixed' | 'filtered' | 'role', slug = '', now = Date.now()): string {
  const ms = now.toString(36);
  if (kind === 'company') return `bank-${slug}-${ms}`;
  if (kind === 'mixed') return `bank-mixed-${ms}`;
  if (kind === 'filtered') return `bank-filtered-${ms}`;
  return `role-${ms}`;
}

// The practice template of several companies' questions mixed.
export function buildMixedTemplate(companies: readonly BankCompany[], lists: ReadonlyArray<readonly BankQuestion[]>): InterviewTemplate | null {
  const names = companies.map((c) => c.name);
  return buildBankPracticeTemplate({
    id: bankTemplateId('mixed'),
    title: mixedTitle(names),
    roleLevel: BANK_ROLE_LEVEL,
    questions: interleaveQuestions(lists),
    notes: mixedNotes(names),
  });
}

export function companyTemplateTitle(company: string, category?: string): string {
  return category && category !== 'all' ? `${company} · ${categoryLabel(category)}` : company;
}

export function roleTemplateTitle(role: string, company?: string, category?: string): string {
  let title = role;
  if (company) title += ` @ ${company}`;
  if (category && category !== 'all') title += ` · ${categoryLabel(category)}`;
  return title;
}
