// Example questions from the hosted question bank: verified questions with a model answer, read
// with interview practice's own bank query and shown as its question clean-up leaves them.
// Tests hand in other questions with `provideQuestionBank`.
import { formatBankQuestion, normalizeAnswerMarkdown, queryQuestions } from '../../practice';

export interface ExampleQuestion {
  id: string;
  companyName: string | null;
  difficulty: string | null;
  question: string;
  modelAnswer: string;
}

export interface ExampleFilter {
  category: string;
  role?: string;
}

export interface QuestionBank {
  examples(filter: ExampleFilter, limit: number): Promise<ExampleQuestion[]>;
  // The question text as it is shown (scaffolding stripped, escapes undone); as stored without it.
  format?(question: string): string;
}

export const hostedQuestionBank: QuestionBank = {
  // Questions without an answer are left out by the query itself, so an empty newest row cannot
  // take the place of a real example. The query logs its failures and gives no rows.
  async examples(filter, limit) {
    const { rows } = await queryQuestions({ category: filter.category, role: filter.role, requireModelAnswer: true }, { limit });
    return rows.map((row) => ({
      id: row.id,
      companyName: row.company_name ?? null,
      difficulty: row.difficulty || null,
      question: row.question,
      modelAnswer: row.model_answer ?? '',
    }));
  },
  format: (question) => normalizeAnswerMarkdown(formatBankQuestion(question)),
};

let bank: QuestionBank = hostedQuestionBank;

export function provideQuestionBank(next: QuestionBank | null): void {
  bank = next ?? hostedQuestionBank;
}

export function questionBank(): QuestionBank {
  return bank;
}

// The bank filter of each topic on the tutorials page; topics without one show no example.
export const TOPIC_EXAMPLES: Partial<Record<string, ExampleFilter>> = {
  behavioral: { category: 'behavioral' },
  system_design: { category: 'system_design' },
  coding: { category: 'coding' },
  product: { category: 'product' },
  consulting_case: { category: 'product', role: 'Management Consultant' },
  finance: { category: 'technical', role: 'Investment Banking Analyst' },
  data_science: { category: 'technical', role: 'Data Scientist' },
};
