// @vitest-environment node
// The loops' content check: the shipped files pass and are what the build serves; every rule
// refuses the file that breaks it with a line naming the file and the field; and a round is its
// table entry with its bases under it and the blueprint's changes over it.
import { fileURLToPath } from 'node:url';
import shipped from 'virtual:tavelin-loops';
import { describe, expect, it } from 'vitest';
import { readContentFiles } from '../../../vite/contentPlugin.js';
import { assemble } from './loopContent';
import { stage } from './stages';

const files = (c: { seeds?: unknown; stages?: unknown; blueprints?: unknown }) =>
  Object.entries(c).map(([name, value]) => ({ path: `${name}.json`, text: JSON.stringify(value) }));

function fixture() {
  return {
    seeds: { screen: ['Why this role?'], screen_data: ['Which tools do you use?'] },
    stages: {
      screen: {
        kind: 'recruiter_screen',
        title: 'Screen',
        signal: 'motivation',
        minutes: 30,
        questionCount: 2,
        difficulty: 'easy',
        answerMode: 'spoken',
        bankCategories: ['behavioral'],
        focusAreas: ['motivation'],
        interviewerNotes: 'Be brief.',
        seeds: 'screen',
      },
      screen_data: { base: 'screen', id: 'screen', title: 'Data screen', seeds: 'screen_data' },
      sql: {
        base: 'screen',
        kind: 'sql_data',
        title: 'SQL',
        answerMode: 'coding',
        codingLanguage: 'sql',
      },
    } as Record<string, Record<string, unknown>>,
    blueprints: [
      {
        id: 'loop-data',
        title: 'Data Analyst',
        family: 'data',
        level: 'Junior',
        category: 'product',
        roleLevel: 'Data Analyst',
        summary: 'A data loop.',
        modeledOn: 'data loops',
        stages: ['screen_data', { stage: 'sql', minutes: 45 }] as unknown[],
      },
    ] as Array<Record<string, unknown> & { stages: unknown[] }>,
  };
}

describe('the loops’ content', () => {
  it('as shipped has no problem and is what the build serves', () => {
    const { content, problems } = assemble(readContentFiles(fileURLToPath(new URL('./content', import.meta.url))));
    expect(problems).toEqual([]);
    expect(content).toEqual(shipped);
  });

  it('gives each round its bases’ defaults, its own id or its base’s, and the blueprint’s changes', () => {
    const { content, problems } = assemble(files(fixture()));
    expect(problems).toEqual([]);
    expect(stage(content, 'screen_data')).toMatchObject({
      id: 'screen',
      kind: 'recruiter_screen',
      title: 'Data screen',
      minutes: 30,
      seedQuestions: ['Which tools do you use?'],
    });
    expect(stage(content, 'sql', { minutes: 45, seeds: 'screen_data' })).toMatchObject({
      id: 'sql',
      kind: 'sql_data',
      codingLanguage: 'sql',
      minutes: 45,
      signal: 'motivation',
      seedQuestions: ['Which tools do you use?'],
    });
    expect(stage(content, 'lunch')).toBeNull();
  });

  type Fixture = ReturnType<typeof fixture>;
  it.each<[string, (f: Fixture) => void, string]>([
    ['an unknown kind of round', (f) => (f.stages.screen!.kind = 'lunch'), 'stages.json: "screen".kind: must be one of recruiter_screen, technical_screen,'],
    ['minutes that are no whole number', (f) => (f.stages.screen!.minutes = 12.5), 'stages.json: "screen".minutes: must be a whole number above 0'],
    ['an empty list', (f) => (f.stages.screen!.focusAreas = []), 'stages.json: "screen".focusAreas: must be a list of texts, not empty'],
    ['seeds that name no list', (f) => (f.stages.screen!.seeds = 'nope'), 'stages.json: "screen".seeds: names no seed list of seeds.json: "nope"'],
    ['a base that does not exist', (f) => (f.stages.sql!.base = 'nope'), 'stages.json: "sql".base: names no round of stages.json: "nope"'],
    ['bases that run in a circle', (f) => (f.stages.screen!.base = 'screen'), 'stages.json: "screen": its bases run in a circle'],
    ['a round missing a field', (f) => delete f.stages.screen!.signal, 'stages.json: "screen": has no "signal"'],
    ['a field nobody reads', (f) => (f.stages.screen!.minute = 5), 'stages.json: "screen": unknown field "minute"'],
    ['a text with blanks around it', (f) => (f.stages.screen!.title = ' Screen'), 'stages.json: "screen".title: must be a text without blanks around it'],
    ['a blueprint naming no round', (f) => f.blueprints[0]!.stages.push('lunch'), 'blueprints.json: [0].stages[2]: names no round of stages.json: "lunch"'],
    ['a round twice in one loop', (f) => f.blueprints[0]!.stages.push('screen'), 'blueprints.json: [0].stages[2]: the round "screen" comes twice in the loop'],
    [
      'a change of the wrong kind',
      (f) => (f.blueprints[0]!.stages[1] = { stage: 'sql', difficulty: 'brutal' }),
      'blueprints.json: [0].stages[1].difficulty: must be one of easy, medium, hard',
    ],
    ['a blueprint id used twice', (f) => f.blueprints.push({ ...f.blueprints[0]! }), 'blueprints.json: [1].id: "loop-data" is used twice'],
    ['an unknown family', (f) => (f.blueprints[0]!.family = 'sales'), 'blueprints.json: [0].family: must be one of engineering, data, product, finance, leadership'],
  ])('refuses %s', (_what, breakIt, problem) => {
    const f = fixture();
    breakIt(f);
    expect(assemble(files(f)).problems).toEqual([expect.stringContaining(problem)]);
  });

  it('refuses a file that is no JSON, a missing one and one it does not know', () => {
    const broken = [...files({ stages: fixture().stages }), { path: 'seeds.json', text: '{"screen": [' }, { path: 'notes.txt', text: 'hello' }];
    const { problems } = assemble(broken);
    expect(problems).toEqual(
      expect.arrayContaining([
        'notes.txt: unknown file (the content is blueprints.json, seeds.json, stages.json)',
        expect.stringMatching(/^seeds\.json: not valid JSON \(/),
        'blueprints.json: missing',
      ]),
    );
  });
});
