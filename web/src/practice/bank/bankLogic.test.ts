// Bank templates (kinds, the 2/9/9 mix, titles), the practised-question index and the
// seniority whole-word match.
import { describe, expect, it } from 'vitest';
import { questionKind } from '../templates/templates';
import type { InterviewResult } from '../results/types';
import type { BankQuestion } from './bankQueries';
import { buildBankPracticeTemplate, buildMixedTemplate, interleaveQuestions, mixedTitle, roleTemplateTitle } from './bankTemplates';
import { formatBankQuestion } from './formatQuestion';
import { matchesSeniority } from './labels';
import { buildPracticedQuestionIndex, getPracticedQuestionInfo, normalizePracticeQuestionKey } from './practised';

const bq = (id: string, category = 'coding', fields: Partial<BankQuestion> = {}): BankQuestion => ({
  id,
  company_id: 'c',
  category,
  difficulty: 'medium',
  role_level: null,
  question: `Question ${id}?`,
  model_answer: null,
  tags: [],
  source_url: null,
  reported_at: null,
  stage: null,
  ...fields,
});

describe('bank practice templates', () => {
  it('starts a coding session from 10 coding questions', () => {
    const t = buildBankPracticeTemplate({
      id: 'bank-x-1',
      title: 'X',
      roleLevel: 'Software Engineer',
      questions: Array.from({ length: 12 }, (_, i) => bq(`q${i}`, 'coding', { model_answer: i === 0 ? 'Use a set.' : null })),
    })!;
    expect(t).toMatchObject({
      id: 'bank-x-1',
      category: 'engineering',
      answerMode: 'coding',
      focusAreas: ['coding', 'algorithms', 'problem solving'],
      notes: 'Coding practice from the question bank.',
    });
    expect(t.customQuestions).toHaveLength(10);
    expect(t.customModelAnswers?.slice(0, 2)).toEqual(['Use a set.', '']);
    expect(t.bankQuestionIds).toEqual(Array.from({ length: 10 }, (_, i) => `q${i}`));
  });

  it('starts a spoken session from 9 coding and 1 behavioural question, the coding ones still coding by category', () => {
    const questions = [...Array.from({ length: 9 }, (_, i) => bq(`c${i}`)), bq('b', 'behavioral')];
    const t = buildBankPracticeTemplate({ id: 'x', title: 'X', roleLevel: 'R', questions })!;
    expect(t.answerMode).toBe('spoken');
    expect(t.focusAreas).toEqual([]);
    expect(t.notes).toBe('Mixed-category practice from the question bank.');
    expect([0, 8, 9].map((i) => questionKind(t, i))).toEqual(['coding', 'coding', 'spoken']);
  });

  it.each([
    [['system_design', 'system_design'], 'system_design', 'System design practice from the question bank.'],
    [['behavioral'], 'spoken', 'Practice Behavioral questions from the question bank.'],
    [['product', 'product'], 'spoken', 'Practice Product & case questions from the question bank.'],
  ])('names the single category %j', (categories, mode, notes) => {
    const t = buildBankPracticeTemplate({ id: 'x', title: 'X', roleLevel: 'R', questions: categories.map((c, i) => bq(`q${i}`, c)) })!;
    expect([t.answerMode, t.notes]).toEqual([mode, notes]);
  });

  it('gives nothing for no questions and keeps given notes', () => {
    expect(buildBankPracticeTemplate({ id: 'x', title: 'X', roleLevel: 'R', questions: [] })).toBeNull();
    expect(buildBankPracticeTemplate({ id: 'x', title: 'X', roleLevel: 'R', questions: [bq('a')], notes: 'Mine.' })!.notes).toBe('Mine.');
  });

  it('mixes three companies of 2, 9 and 9 questions as A1 B1 C1 A2 B2 C2 B3 C3 B4 C4', () => {
    const list = (p: string, n: number) => Array.from({ length: n }, (_, i) => `${p}${i + 1}`);
    expect(interleaveQuestions([list('A', 2), list('B', 9), list('C', 9)])).toEqual(['A1', 'B1', 'C1', 'A2', 'B2', 'C2', 'B3', 'C3', 'B4', 'C4']);
    expect(interleaveQuestions([list('A', 1), [], list('C', 2)])).toEqual(['A1', 'C1', 'C2']);
    const companies = [
      { id: 'a', slug: 'a', name: 'Acme', category: 'ai' },
      { id: 'b', slug: 'b', name: 'Beta', category: 'ai' },
      { id: 'c', slug: 'c', name: 'Core', category: 'ai' },
    ];
    const t = buildMixedTemplate(companies, [list('A', 2).map((id) => bq(id)), list('B', 9).map((id) => bq(id)), list('C', 9).map((id) => bq(id))])!;
    expect(t.id).toMatch(/^bank-mixed-[0-9a-z]+$/);
    expect(t).toMatchObject({ title: 'Mixed: Acme, Beta +1', notes: 'Mixed practice from Acme, Beta, Core.', roleLevel: 'Software Engineer' });
    expect(t.bankQuestionIds).toEqual(['A1', 'B1', 'C1', 'A2', 'B2', 'C2', 'B3', 'C3', 'B4', 'C4']);
  });

  it('titles mixes and role sessions', () => {
    expect(mixedTitle(['Acme'])).toBe('Mixed: Acme');
    expect(mixedTitle(['Acme', 'Beta'])).toBe('Mixed: Acme & Beta');
    expect(roleTemplateTitle('Data Scientist', 'Acme', 'coding')).toBe('Data Scientist @ Acme · Coding');
    expect(roleTemplateTitle('Data Scientist', undefined, 'all')).toBe('Data Scientist');
  });

  it('cleans a scraped question for display', () => {
    expect(formatBankQuestion('Find \\*duplicates\\* in an array.\n\n\n\n```premium-lock\nsecret\n```')).toBe('Find *duplicates* in an array.');
  });
});

describe('whole-word seniority', () => {
  it.each([
    ['Software Engineer Intern', 'intern', true],
    ['International Sales', 'intern', false],
    ['Entry-level Analyst', 'new_grad', true],
    ['Sentry Engineer', 'new_grad', false],
    ['Sr. Engineer', 'senior', true],
    ['Tech Lead', 'staff', true],
    ['Leadership Coach', 'staff', false],
    ['VP, Engineering', 'manager', true],
    [null, 'manager', false],
  ] as const)('%j is %s: %s', (role, seniority, match) => {
    expect(matchesSeniority(role, seniority)).toBe(match);
  });
});

function result(id: string, createdAt: number, turns: InterviewResult['turns'], scores: number[], bankQuestionIds?: string[]): InterviewResult {
  return {
    id,
    templateId: 't',
    templateTitle: 'T',
    createdAt,
    turns,
    assessment: {
      overallScore: 3,
      overallSummary: '',
      strengths: [],
      improvements: [],
      recommendations: [],
      questions: turns.map((t, i) => ({
        question: t.question,
        answer: t.answer,
        score: scores[i] ?? 3,
        strengths: [],
        improvements: [],
        modelAnswerHint: '',
        modelAnswer: '',
        designImageBase64: null,
      })),
    },
    ...(bankQuestionIds ? { bankQuestionIds } : {}),
  };
}

describe('the practised-question index', () => {
  it('normalises question text into a key', () => {
    expect(normalizePracticeQuestionKey('## **Design** a [URL shortener](https://x.y)!\n```js\ncode()\n```  — fast? ')).toBe('design a url shortener! fast?');
    expect(normalizePracticeQuestionKey('x'.repeat(400))).toHaveLength(320);
  });

  it('keeps the best score and the latest time, by bank id and by text', () => {
    const index = buildPracticedQuestionIndex([
      result('r1', 1000, [{ question: 'Reverse a list?', answer: 'Two pointers.' }], [2], ['q1']),
      result('r2', 3000, [{ question: 'REVERSE a list?', answer: 'Recursion.' }], [4]),
      result('r3', 2000, [{ question: 'Reverse a list?', answer: 'Stack.' }], [3], ['q1']),
    ]);
    expect(getPracticedQuestionInfo({ id: 'q1', question: 'anything' }, index)).toEqual({ lastPracticedAt: 2000, score: 3 });
    expect(getPracticedQuestionInfo({ id: 'other', question: 'Reverse a list?' }, index)).toEqual({ lastPracticedAt: 3000, score: 4 });
    expect(getPracticedQuestionInfo({ id: 'other', question: 'Something new' }, index)).toBeNull();
  });

  it('takes a coding verdict over the assessment score', () => {
    const index = buildPracticedQuestionIndex([
      result(
        'r',
        5,
        [{ question: 'Two sum', answer: '```js\n```', coding: { language: 'javascript', code: '', stdout: '', stderr: '', verdict: { score: 5 } } }],
        [2],
        ['q9'],
      ),
    ]);
    expect(getPracticedQuestionInfo({ id: 'q9', question: 'Two sum' }, index)?.score).toBe(5);
  });

  it('counts only answered questions: a skipped one is not done', () => {
    const index = buildPracticedQuestionIndex([
      result(
        'r',
        10,
        [
          { question: 'Answered?', answer: 'Yes.' },
          { question: 'Skipped?', answer: '(skipped)' },
          { question: 'Blank?', answer: '  ' },
        ],
        [4, 1, 1],
        ['a', 'b', 'c'],
      ),
    ]);
    expect(getPracticedQuestionInfo({ id: 'a', question: 'Answered?' }, index)).toEqual({ lastPracticedAt: 10, score: 4 });
    expect(getPracticedQuestionInfo({ id: 'b', question: 'Skipped?' }, index)).toBeNull();
    expect(getPracticedQuestionInfo({ id: 'c', question: 'Blank?' }, index)).toBeNull();
  });
});
