// The template to practise a saved result again: the one it came from while it still exists,
// else one rebuilt from the result's own questions.
import { listInterviewTemplates } from '../templates/templateStore';
import { DEFAULT_VOICE, type InterviewTemplate, type QuestionCategory } from '../templates/templates';
import type { InterviewResult } from './types';

export function templateForResult(result: InterviewResult, templates: readonly InterviewTemplate[] = listInterviewTemplates()): InterviewTemplate {
  const listed = templates.find((t) => t.id === result.templateId);
  if (listed) return listed;
  const turns = result.turns.filter((t) => t.question.trim() !== '');
  const categories: QuestionCategory[] = turns.map((t) => (t.coding ? 'coding' : t.design ? 'system_design' : 'behavioral'));
  const t: InterviewTemplate = {
    id: `result-${result.id}`,
    title: result.templateTitle || 'Practice',
    category: 'general',
    mode: 'job_interview',
    roleLevel: result.templateTitle || 'General role',
    focusAreas: [],
    difficulty: 'medium',
    voice: DEFAULT_VOICE,
    notes: '',
    productContext: '',
    customQuestions: turns.map((x) => x.question.trim()),
    customQuestionCategories: categories,
    answerMode: 'spoken',
  };
  if (result.bankQuestionIds) t.bankQuestionIds = [...result.bankQuestionIds];
  return t;
}
