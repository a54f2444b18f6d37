// How a report shows its questions: whether they get Pass/Fail (code and designs), and the layout
// of each model answer. Decided from what each question was asked as, which a saved result keeps,
// so that a report opened again from the results shows what the session's own report showed,
// even when every answer was skipped and no turn carries code or a design.
import { questionKind, type InterviewTemplate, type QuestionCategory } from '../templates/templates';
import type { PracticeTurn } from './types';

// The model-answer layouts: a spoken behavioural answer, code, a design; null for plain text.
export type AnswerLayout = 'behavioral' | 'coding' | 'system_design' | null;

export interface ReportStyle {
  // Pass/Fail on each question, as for a coding or design session.
  graded: boolean;
  // One per question, by position.
  layouts: AnswerLayout[];
}

type AskedTemplate = Pick<InterviewTemplate, 'answerMode' | 'focusAreas' | 'title' | 'customQuestionCategories'>;

// What each answered question was asked as: code or a design when its answer holds one, else the
// question's own category, else how the template asks its questions.
export function askedCategories(template: AskedTemplate, turns: readonly PracticeTurn[]): QuestionCategory[] {
  return turns.map((turn, i) => {
    if (turn.coding) return 'coding';
    if (turn.design) return 'system_design';
    const own = template.customQuestionCategories?.[i];
    if (own) return own;
    const kind = questionKind(template, i);
    return kind === 'spoken' ? 'behavioral' : kind;
  });
}

// The report's style from the turns and, when known, what each question was asked as (results
// saved before that was kept have only their turns).
export function reportStyle(turns: readonly PracticeTurn[], asked?: readonly QuestionCategory[]): ReportStyle {
  const categories: QuestionCategory[] = turns.map((turn, i) => (turn.coding ? 'coding' : turn.design ? 'system_design' : (asked?.[i] ?? 'behavioral')));
  return {
    graded: categories.some((c) => c === 'coding' || c === 'system_design'),
    layouts: categories.map((c) => (c === 'technical' ? null : c)),
  };
}
