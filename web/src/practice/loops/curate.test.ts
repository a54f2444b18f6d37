// @vitest-environment jsdom
// Choosing a round's questions: the cyclic draw from a pool, the bank query a round makes, the
// template it becomes, and the cycle that makes a retake ask new questions.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BankQuestion, QuestionFilter } from '../bank/bankQueries';
import { pickFromPool, withCursor } from './questionCycle';
import { seniorityForRole } from './curate';
import { openLoopsPage, type LoopsPage } from './testing/loopsPage';
import type { LoopRun } from './types';

const pages: LoopsPage[] = [];
afterEach(async () => {
  for (const p of pages.splice(0)) {
    await p.settled();
    p.close();
  }
  vi.restoreAllMocks();
});

const key = (s: string) =>
  s
    .toLowerCase()
    .replace(/[^a-z0-9 ]+/g, ' ')
    .replace(/ +/g, ' ')
    .trim();

describe('drawing from a pool', () => {
  const pool = ['First?', 'Second?', 'Third?', 'Fourth?', 'Fifth?'];

  it.each([
    {
      what: 'after a cursor on the fourth, with the first blocked, wrapping',
      cursor: 'fourth',
      blocked: ['first'],
      count: 3,
      taken: ['Fifth?', 'Second?', 'Third?'],
      wrapped: true,
      next: 'third',
    },
    { what: 'from the start without a cursor', cursor: null, blocked: [], count: 2, taken: ['First?', 'Second?'], wrapped: false, next: 'second' },
    { what: 'from the start when the cursor left the pool', cursor: 'gone', blocked: [], count: 1, taken: ['First?'], wrapped: false, next: 'first' },
    {
      what: 'from the start, as a wrap, after a cursor on the last',
      cursor: 'fifth',
      blocked: [],
      count: 2,
      taken: ['First?', 'Second?'],
      wrapped: true,
      next: 'second',
    },
    { what: 'once round at most', cursor: 'second', blocked: ['fourth'], count: 9, taken: ['Third?', 'Fifth?', 'First?', 'Second?'], wrapped: true, next: 'second' },
    { what: 'nothing when every question is blocked', cursor: 'second', blocked: pool.map(key), count: 2, taken: [], wrapped: false, next: 'second' },
    { what: 'nothing for a count of 0', cursor: 'second', blocked: [], count: 0, taken: [], wrapped: false, next: 'second' },
  ])('takes $what', ({ cursor, blocked, count, taken, wrapped, next }) => {
    expect(pickFromPool(pool, count, cursor, new Set(blocked))).toEqual({ questions: taken, wrapped, cursor: next });
  });

  it('reads duplicates once (the first wins) and takes nothing from an empty pool', () => {
    expect(pickFromPool(['Why us?', 'why US', 'Next one'], 3, null, new Set()).questions).toEqual(['Why us?', 'Next one']);
    expect(pickFromPool([], 3, 'x', new Set())).toEqual({ questions: [], wrapped: false, cursor: 'x' });
  });

  it('keeps the cursors of the 300 groups set last', () => {
    let store: Record<string, string> = {};
    for (let i = 0; i < 301; i++) store = withCursor(store, `g${i}`, `k${i}`);
    expect(Object.keys(store)).toHaveLength(300);
    expect(store).not.toHaveProperty('g0');
    store = withCursor(store, 'g1', 'again');
    expect(Object.keys(store)).toHaveLength(300);
    expect(Object.entries(store).at(-1)).toEqual(['g1', 'again']);
  });

  it.each([
    ['Junior Software Engineer', 'junior'],
    ['New Grad Engineer', 'new_grad'],
    ['Summer Intern', 'intern'],
    ['Engineering Manager', 'manager'],
    ['Senior Product Manager', 'manager'],
    ['VP of Sales', 'manager'],
    ['CTO', 'manager'],
    ['Staff Engineer', 'staff'],
    ['Sr Data Scientist', 'senior'],
    ['Senior Software Engineer', 'senior'],
    ['Data Scientist', null],
  ])('reads the seniority of "%s" as %s', (role, seniority) => {
    expect(seniorityForRole(role)).toBe(seniority);
  });
});

function bankRow(id: string, question: string, extra: Partial<BankQuestion> = {}): BankQuestion {
  return {
    id,
    company_id: 'c1',
    category: 'coding',
    difficulty: 'medium',
    role_level: null,
    question,
    model_answer: `Answer ${id}`,
    tags: [],
    source_url: null,
    reported_at: null,
    stage: null,
    ...extra,
  };
}

describe('curating a round', () => {
  async function setUp(blueprintId: string, stageIds?: string[]) {
    const p = await openLoopsPage();
    pages.push(p);
    const blueprint = p.blueprints.getLoopBlueprint(blueprintId)!;
    const run = p.runs.createLoopRun({ blueprint, stageIds: stageIds ?? blueprint.stages.map((s) => s.id) })!;
    return { p, blueprint, run };
  }

  it('asks the bank for the round, keeps only SQL tasks in a SQL round, and builds the round’s template', async () => {
    const { p, blueprint, run } = await setUp('loop-data-analyst');
    const stage = blueprint.stages.find((s) => s.id === 'sql_data')!;
    const asked: Array<{ filter: QuestionFilter; limit: number }> = [];
    const rows = [
      bankRow('b1', 'Write a Python function that reverses a linked list.'),
      bankRow('b2', 'Implement debounce in JavaScript.'),
      bankRow('b3', 'Write a SQL query for the second highest salary.', { category: 'coding' }),
    ];
    const curated = await p.curate.curateLoopStage({
      blueprint,
      stage: { ...stage, seedQuestions: [], questionCount: 3 },
      run,
      query: async (filter, options) => {
        asked.push({ filter, limit: options.limit });
        return { rows };
      },
    });
    expect(asked).toEqual([{ filter: { categories: ['coding', 'technical'], difficulty: 'medium' }, limit: 40 }]);
    expect(curated.questions).toEqual(['Write a SQL query for the second highest salary.']);
    expect(curated).toMatchObject({ fromBank: 1, fromSeeds: 0, group: 'data-analyst/sql-data/medium', wrapped: false });
    expect(curated.template).toMatchObject({
      id: `loop_${run.id}_sql_data`,
      title: 'Data / Product Analyst · SQL & data manipulation',
      category: 'product',
      roleLevel: 'Data Analyst',
      difficulty: 'medium',
      answerMode: 'coding',
      codingLanguage: 'sql',
      customQuestions: ['Write a SQL query for the second highest salary.'],
      customModelAnswers: ['Answer b3'],
      customQuestionCategories: ['coding'],
      bankQuestionIds: ['b3'],
    });
    expect(curated.template.notes).toMatch(
      /^You are conducting the "SQL & data manipulation" round of a real interview loop for a Data \/ Product Analyst role \(Junior \/ Mid\)\. This is round 2 of 6 in the loop\. Time in the room: 45 minutes\. What you are scoring: .+\. /,
    );
    expect(curated.template.notes).toContain('users(id, name, email, country, segment, signup_date)');
    expect(
      curated.template.notes.endsWith(
        "Stay in character for this round only; do not cover the other rounds' material. Keep your questions and follow-ups tight enough to finish inside the slot.",
      ),
    ).toBe(true);
  });

  it('starts with the seeds, names the seniority, marks bank ids only when every question came from the bank, and survives a failed bank', async () => {
    const { p, blueprint, run } = await setUp('loop-swe-senior', ['behavioral', 'hiring_manager']);
    const stage = blueprint.stages.find((s) => s.id === 'behavioral')!;
    let filter: QuestionFilter | null = null;
    const curated = await p.curate.curateLoopStage({
      blueprint,
      stage: { ...stage, seedQuestions: ['Seed one?', 'Seed two?'], questionCount: 3 },
      run,
      query: async (f) => {
        filter = f;
        return { rows: [bankRow('b1', 'Tell me about \\*ownership\\*.', { category: 'behavioral', model_answer: null })] };
      },
    });
    expect(filter).toMatchObject({ seniority: 'senior' });
    expect(curated.questions).toEqual(['Seed one?', 'Seed two?', 'Tell me about *ownership*.']);
    expect(curated).toMatchObject({ fromBank: 1, fromSeeds: 2 });
    expect(curated.template).not.toHaveProperty('bankQuestionIds');
    expect(curated.template).not.toHaveProperty('customModelAnswers');
    expect(curated.template.customQuestionCategories).toEqual(['behavioral', 'behavioral', 'behavioral']);
    expect(curated.template.notes).toContain('This is round 1 of 2 in the loop.');

    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const offline = await p.curate.curateLoopStage({
      blueprint,
      stage: { ...stage, seedQuestions: [], questionCount: 2 },
      run,
      query: async () => {
        throw new Error('offline');
      },
    });
    expect(offline.questions).toEqual([]);
    expect(offline.template.customQuestions).toEqual([]);
  });

  it('asks new questions on a retake, in this run and the next, and says when the set starts again', async () => {
    const { p, blueprint, run } = await setUp('loop-swe-senior', ['team_matching']);
    const stage = { ...blueprint.stages.find((s) => s.id === 'team_matching')!, seedQuestions: ['A?', 'B?', 'C?', 'D?', 'E?'], questionCount: 2 };
    const none = async () => ({ rows: [] });
    const sit = async (r: LoopRun) => {
      const curated = await p.curate.curateLoopStage({ blueprint, stage, run: r, query: none });
      return { curated, run: p.runs.startLoopStage(r.id, stage, curated.template)! };
    };
    const first = await sit(run);
    expect(first.curated.questions).toEqual(['A?', 'B?']);
    const retake = await sit(p.runs.resetLoopStage(run.id, stage.id)!);
    expect(retake.curated.questions).toEqual(['C?', 'D?']);

    // A new run of the same role goes on from the cycle's cursor, and wraps.
    const next = p.runs.createLoopRun({ blueprint, stageIds: [stage.id] })!;
    const again = await sit(next);
    expect(again.curated).toMatchObject({ questions: ['E?', 'A?'], wrapped: true });
    expect(p.cycle.readCycleStore()).toEqual({ 'senior-software-engineer/team-matching/easy': 'a' });
  });
});
