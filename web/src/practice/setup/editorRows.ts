// The editor's practice questions as rows: read from a template, written back into its fields,
// and questions found by research added to them.
import { MAX_PREPARED_QUESTIONS, type InterviewTemplate, type QuestionCategory } from '../templates/templates';

export interface Row {
  question: string;
  category?: QuestionCategory;
  // The prepared answer (for a design question, its guide) and the question it was written for:
  // it goes with the question while the question keeps its wording.
  modelAnswer?: string;
  answerFor?: string;
}

// The editor's rows of a template: its questions, with their categories and prepared answers
// when the template's own (a built-in's copy starts from its questions alone).
export function rowsOf(t: InterviewTemplate, withDetails: boolean): Row[] {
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
export function rowsToTemplateFields(rows: readonly Row[]): Pick<InterviewTemplate, 'customQuestions' | 'customQuestionCategories' | 'customModelAnswers'> {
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
