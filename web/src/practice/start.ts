// What a routed window starts of interview practice before it renders: the question bank's
// queries and text clean-up, handed to the tutorials' example questions.
import { provideQuestionBank, type QuestionBank } from '../tutorials';
import { queryQuestions } from './bank/bankQueries';
import { formatBankQuestion } from './bank/formatQuestion';

export const practiceQuestionBank: QuestionBank = {
  async examples(filter, limit) {
    const { rows } = await queryQuestions({ category: filter.category, role: filter.role, requireModelAnswer: true }, { limit });
    return rows.map((q) => ({
      id: q.id,
      companyName: q.company_name ?? null,
      difficulty: q.difficulty || null,
      question: q.question,
      modelAnswer: q.model_answer ?? '',
    }));
  },
  format: formatBankQuestion,
};

let started = false;

export function startPractice(): void {
  if (started) return;
  started = true;
  provideQuestionBank(practiceQuestionBank);
}
