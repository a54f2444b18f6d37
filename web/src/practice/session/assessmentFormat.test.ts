// Normalising the model's assessment against the session's turns and their verdicts, the
// fallback for a reply without JSON, and the markdown stored with the conversation.
import { describe, expect, it } from 'vitest';
import { UNPARSED_SUMMARY, fallbackAssessment, formatAssessmentAsMarkdown, normalizeAssessment } from './assessmentFormat';
import type { InterviewAssessment, PracticeTurn } from '../results/types';

const spoken = (n: number): PracticeTurn => ({ question: `Q${n}?`, answer: `A${n}.` });
const coded = (n: number, score: number, extra: Record<string, unknown> = {}): PracticeTurn => ({
  question: `Code ${n}`,
  answer: '```js\nx\n```',
  coding: { language: 'javascript', code: 'x', stdout: '', stderr: '', verdict: { score, passed: score >= 4, feedback: `fb ${n}`, ...extra } },
});

describe('normalising an assessment', () => {
  it('pairs entries with turns: the turn answer wins, the entry question wins, scores clamped, lists trimmed', () => {
    const a = normalizeAssessment(
      {
        overallScore: '4.4',
        overallSummary: ' Solid. ',
        strengths: ['clear', ' ', 7],
        improvements: 'none',
        recommendations: [' practise STAR '],
        questions: [
          { question: ' Rephrased Q1 ', answer: 'paraphrase', score: 9, strengths: ['s'], improvements: ['i'], modelAnswerHint: ' hint ', modelAnswer: ' model ' },
          { score: 'x', idealAnswer: 'ideal' },
        ],
      },
      [spoken(1), spoken(2)],
    );
    expect(a).toEqual({
      overallScore: 4,
      overallSummary: 'Solid.',
      strengths: ['clear'],
      improvements: [],
      recommendations: ['practise STAR'],
      questions: [
        {
          question: 'Rephrased Q1',
          answer: 'A1.',
          score: 5,
          strengths: ['s'],
          improvements: ['i'],
          modelAnswerHint: 'hint',
          modelAnswer: 'model',
          designImageBase64: null,
        },
        { question: 'Q2?', answer: 'A2.', score: 3, strengths: [], improvements: [], modelAnswerHint: '', modelAnswer: 'ideal', designImageBase64: null },
      ],
    });
  });

  it('takes the answer from a verdict, else falls back through the model-answer fields to the hint', () => {
    const [q1, q2] = normalizeAssessment({ questions: [{ modelAnswerHint: 'h1', sampleAnswer: 'sample' }, { modelAnswerHint: 'h2' }] }, [
      coded(1, 4, { modelAnswer: 'verdict answer', strengths: ['ran'] }),
      spoken(2),
    ]).questions;
    expect(q1).toMatchObject({ modelAnswer: 'verdict answer', modelAnswerHint: 'h1', strengths: ['ran'] });
    expect(q2).toMatchObject({ modelAnswer: 'h2', modelAnswerHint: 'h2' });
  });

  it('keeps a coding verdict of 2 whatever the model says, and the overall score is the rounded mean', () => {
    const a = normalizeAssessment({ overallScore: 5, questions: [{ score: 5 }, { score: 5 }, { score: 4 }] }, [coded(1, 2), spoken(2), spoken(3)]);
    expect(a.questions.map((q) => q.score)).toEqual([2, 5, 4]);
    expect(a.overallScore).toBe(4);
  });

  it('builds the entries from the turns and their verdicts when the reply has no question list', () => {
    const design: PracticeTurn = {
      question: 'Design a feed',
      answer: '### System design diagram',
      design: { elementSummary: 'e', sceneJson: '{}', hasImage: true, imageBase64: 'iVBOR', verdict: { score: 1, feedback: 'thin', improvements: ['add a cache'] } },
    };
    const a = normalizeAssessment({ overallScore: 5, questions: 'none' }, [design, spoken(2)]);
    expect(a.questions).toEqual([
      {
        question: 'Design a feed',
        answer: '### System design diagram',
        score: 1,
        strengths: [],
        improvements: ['add a cache'],
        modelAnswerHint: 'thin',
        modelAnswer: '',
        designImageBase64: 'iVBOR',
      },
      { question: 'Q2?', answer: 'A2.', score: 3, strengths: [], improvements: [], modelAnswerHint: '', modelAnswer: '', designImageBase64: null },
    ]);
    expect(a.overallScore).toBe(2);
  });

  it('keeps every answer when the reply has fewer entries than turns', () => {
    const a = normalizeAssessment({ overallScore: 4, questions: [{ score: 4 }] }, [spoken(1), spoken(2), coded(3, 5)]);
    expect(a.questions.map((q) => [q.question, q.answer, q.score])).toEqual([
      ['Q1?', 'A1.', 4],
      ['Q2?', 'A2.', 3],
      ['Code 3', '```js\nx\n```', 5],
    ]);
  });

  it('falls back to score 3 and the raw text for a reply without JSON', () => {
    expect(fallbackAssessment('  The model rambled.  ', [spoken(1)])).toEqual({
      overallScore: 3,
      overallSummary: 'The model rambled.',
      strengths: [],
      improvements: [],
      recommendations: [],
      questions: [{ question: 'Q1?', answer: 'A1.', score: 3, strengths: [], improvements: [], modelAnswerHint: '', modelAnswer: '', designImageBase64: null }],
    });
    expect(fallbackAssessment('', []).overallSummary).toBe(UNPARSED_SUMMARY);
  });
});

describe('the assessment markdown', () => {
  it('writes the overall part, the non-empty lists and each question', () => {
    const a: InterviewAssessment = {
      overallScore: 4,
      overallSummary: 'Good interview.',
      strengths: ['Clear'],
      improvements: [],
      recommendations: ['Quantify', 'Slow down'],
      questions: [
        {
          question: 'Q1?',
          answer: 'A1.',
          score: 4,
          strengths: ['a', 'b'],
          improvements: ['c'],
          modelAnswerHint: 'Cover X.',
          modelAnswer: '1. Do X',
          designImageBase64: null,
        },
        { question: 'Q2?', answer: '(skipped)', score: 1, strengths: [], improvements: [], modelAnswerHint: '', modelAnswer: '', designImageBase64: null },
      ],
    };
    expect(formatAssessmentAsMarkdown(a)).toBe(
      [
        '## Interview assessment',
        '',
        '**Overall score:** 4/5',
        '',
        'Good interview.',
        '',
        '### Strengths',
        '- Clear',
        '',
        '### Recommendations',
        '- Quantify',
        '- Slow down',
        '',
        '### Per-question feedback',
        '',
        '#### Q1 · 4/5',
        '**Question:** Q1?',
        '**Your answer:** A1.',
        '**Strengths:** a; b',
        '**Improve:** c',
        '**Stronger answer would cover:** Cover X.',
        '',
        '**Answer:**',
        '',
        '1. Do X',
        '',
        '#### Q2 · 1/5',
        '**Question:** Q2?',
        '**Your answer:** (skipped)',
      ].join('\n'),
    );
    expect(formatAssessmentAsMarkdown({ ...a, strengths: [], recommendations: [], questions: [] })).toBe(
      '## Interview assessment\n\n**Overall score:** 4/5\n\nGood interview.',
    );
  });
});
