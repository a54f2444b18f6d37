// The interviewer's turn: prepared questions verbatim without a model call, the first-turn and
// next-turn messages with their pacing, and the three system-prompt variants.
import { afterEach, describe, expect, it } from 'vitest';
import type { AIRequestOptions } from '../../ai';
import { retrieveContext } from '../../documents';
import { applyOverrides, resetPromptCatalogue } from '../../ai/prompts/catalogue';
import { normalizeTemplate, type InterviewTemplate } from '../templates/templates';
import { buildInterviewerSystemPrompt } from './interviewerPrompt';
import { LAST_QUESTION_PACING, NEXT_QUESTION_ASK, resolveQuestionTurn, streamNextQuestion } from './questionTurn';
import type { HistoryEntry } from '../results/types';

afterEach(() => resetPromptCatalogue());

// A session reads the round language a loop sets; the store never keeps it.
const template = ({ codingLanguage, ...fields }: Partial<InterviewTemplate> = {}): InterviewTemplate => ({
  ...normalizeTemplate({
    id: 't',
    title: 'Backend Engineer',
    roleLevel: 'Backend / Platform Engineer',
    focusAreas: ['APIs', 'reliability'],
    difficulty: 'hard',
    ...fields,
  }),
  ...(codingLanguage ? { codingLanguage } : {}),
});

async function collect(gen: AsyncIterable<{ delta: string; full: string }>) {
  const out: Array<{ delta: string; full: string }> = [];
  for await (const piece of gen) out.push(piece);
  return out;
}

describe('the next question', () => {
  it('speaks prepared questions verbatim and asks the model only once they are used up', async () => {
    const calls: AIRequestOptions[] = [];
    const stream = async function* (options: AIRequestOptions) {
      calls.push(options);
      yield 'Next, ';
      yield '';
      yield 'tell me about an outage.';
    };
    const t = template({ customQuestions: [' Why this team? ', 'Walk me through a design.'] });
    expect(await collect(streamNextQuestion({ template: t, history: [], answeredCount: 0, stream }))).toEqual([{ delta: 'Why this team?', full: 'Why this team?' }]);
    const history: HistoryEntry[] = [
      { role: 'assistant', content: 'Why this team?' },
      { role: 'user', content: 'Because.' },
    ];
    expect(await collect(streamNextQuestion({ template: t, history, answeredCount: 1, stream }))).toEqual([
      { delta: 'Walk me through a design.', full: 'Walk me through a design.' },
    ]);
    expect(calls).toEqual([]);
    // Two prepared questions plan two: the third turn is the model's.
    const pieces = await collect(
      streamNextQuestion({
        template: t,
        history: [...history, { role: 'assistant', content: 'Walk me through a design.' }, { role: 'user', content: 'Sure.' }],
        answeredCount: 2,
        stream,
      }),
    );
    expect(pieces).toEqual([
      { delta: 'Next, ', full: 'Next, ' },
      { delta: 'tell me about an outage.', full: 'Next, tell me about an outage.' },
    ]);
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatchObject({ useWeb: false });
    expect(calls[0]!.retrieve).toBe(retrieveContext);
  });

  it('begins with the first-turn message', () => {
    const turn = resolveQuestionTurn({ template: template(), history: [], answeredCount: 0 });
    expect(turn).toMatchObject({
      kind: 'model',
      history: [],
      userMessage:
        'Begin the interview for the "Backend / Platform Engineer" role. Give a brief one-line welcome, then ask your first question. Focus areas: APIs, reliability.',
    });
    const general = resolveQuestionTurn({ template: template({ focusAreas: [] }), history: [], answeredCount: 0 });
    expect(general.kind === 'model' && general.userMessage.endsWith('Focus areas: general fit.')).toBe(true);
  });

  it.each([
    [0, 'You have roughly 4 questions left after this.'],
    [1, 'You have roughly 3 questions left after this.'],
    [3, 'You have roughly one question left after this.'],
    [4, LAST_QUESTION_PACING],
    [9, LAST_QUESTION_PACING],
  ])('after %i answers of 5 planned paces with %j', (answeredCount, pacing) => {
    const history: HistoryEntry[] = [
      { role: 'assistant', content: 'Q1' },
      { role: 'user', content: '  My answer.  ' },
    ];
    const turn = resolveQuestionTurn({ template: template(), history, answeredCount });
    expect(turn).toMatchObject({
      kind: 'model',
      history: [{ role: 'assistant', content: 'Q1' }],
      userMessage: ["Candidate's answer:", '"""', 'My answer.', '"""', '', pacing, NEXT_QUESTION_ASK].join('\n'),
    });
  });

  it('takes the last answer out of the history it sends', () => {
    const history: HistoryEntry[] = [
      { role: 'assistant', content: 'Q1' },
      { role: 'user', content: 'A1' },
      { role: 'assistant', content: 'Q2' },
      { role: 'user', content: 'A2' },
    ];
    const turn = resolveQuestionTurn({ template: template(), history, answeredCount: 2 });
    expect(turn).toMatchObject({ history: history.slice(0, 3) });
    expect(turn.kind === 'model' && turn.userMessage.startsWith('Candidate\'s answer:\n"""\nA2\n"""')).toBe(true);
    expect(history).toHaveLength(4);
  });
});

describe('the interviewer system prompt', () => {
  it('fills the spoken template, with the notes and prepared blocks, from the catalogue', () => {
    const t = template({ notes: ' Be tough. ', customQuestions: ['First?', 'Second?'] });
    const prompt = buildInterviewerSystemPrompt(t);
    expect(prompt).toContain('- Role / level: Backend / Platform Engineer\n- Focus areas: APIs, reliability\n- Difficulty: hard\n- Target length: about 2 questions\n');
    expect(prompt).toContain('\nADDITIONAL INSTRUCTIONS FROM THE CANDIDATE:\nBe tough.\n');
    expect(prompt).toContain(
      '\nPREPARED QUESTIONS FROM THE CANDIDATE (ask these in order before inventing new ones; you may lightly rephrase for spoken flow but keep the meaning):\n1. First?\n2. Second?\n',
    );
    expect(prompt).toContain('TURN RULES (critical):');
    expect(prompt).not.toMatch(/\{\w+\}/);
    applyOverrides({ 'interview.interviewer_spoken': 'Hosted: {roleLevel} / {questionCount} / {unknown}' });
    expect(buildInterviewerSystemPrompt(template())).toBe('Hosted: Backend / Platform Engineer / 5 / {unknown}');
  });

  it('casts a design or coding interviewer by the interview kind, and names a round language', () => {
    const design = buildInterviewerSystemPrompt(template({ focusAreas: ['system design'] }));
    expect(design).toContain('whiteboard');
    expect(design).toContain('- Focus areas: system design');
    const sql = buildInterviewerSystemPrompt(template({ answerMode: 'coding', codingLanguage: 'sql' }));
    expect(sql).toContain('writes each solution in SQL');
    expect(sql).toContain('never algorithm puzzles');
    const python = buildInterviewerSystemPrompt(template({ answerMode: 'coding', codingLanguage: 'python' }));
    expect(python).toContain('Pose problems solvable in Python; keep them idiomatic to that language.');
    const unset = buildInterviewerSystemPrompt(template({ answerMode: 'coding' }));
    expect(unset).toContain('writes each solution in the in-app code editor');
    applyOverrides({ 'interview.interviewer_spoken': 'Hosted spoken text' });
    expect(buildInterviewerSystemPrompt(template({ answerMode: 'coding' }))).not.toBe('Hosted spoken text');
  });
});
