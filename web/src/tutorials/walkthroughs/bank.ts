// Example questions from the hosted question bank: verified questions with a model answer.
// Interview practice owns the bank's full queries and its text clean-up; it can hand them in
// with `provideQuestionBank`. Until then the hosted table is read directly with the few
// filters the tutorials page needs.
import { getBackendClient } from '../../backend';
import { errorText } from '../../bridge';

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

function rowToQuestion(row: Record<string, unknown>): ExampleQuestion | null {
  if (typeof row.id !== 'string' || typeof row.question !== 'string' || typeof row.model_answer !== 'string') return null;
  if (row.model_answer.trim() === '') return null;
  const company = row.companies as { name?: unknown } | null | undefined;
  return {
    id: row.id,
    companyName: company && typeof company.name === 'string' ? company.name : null,
    difficulty: typeof row.difficulty === 'string' ? row.difficulty : null,
    question: row.question,
    modelAnswer: row.model_answer,
  };
}

export const hostedQuestionBank: QuestionBank = {
  async examples(filter, limit) {
    try {
      const client = await getBackendClient();
      let query = client
        .from('interview_questions')
        .select('id, difficulty, question, model_answer, reported_at, companies(name)')
        .eq('category', filter.category)
        .not('model_answer', 'is', null);
      if (filter.role) query = query.eq('role_level', filter.role);
      const { data, error } = await query.order('reported_at', { ascending: false, nullsFirst: false }).limit(limit);
      if (error) throw new Error(error.message);
      return ((data ?? []) as Record<string, unknown>[]).map(rowToQuestion).filter((q): q is ExampleQuestion => q !== null);
    } catch (error) {
      console.error('ExampleQuestions failed:', errorText(error));
      return [];
    }
  },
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
