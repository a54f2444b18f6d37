// @vitest-environment node
// The built-in interview templates' content check: the shipped file passes and is what the build
// serves; each rule refuses the row that breaks it, naming the row and the field.
import { fileURLToPath } from 'node:url';
import shipped from 'virtual:tavelin-interview-templates';
import { describe, expect, it } from 'vitest';
import { readContentFiles } from '../../../vite/contentPlugin.js';
import { assemble } from './builtInContent';

const row = () => ({
  id: 'builtin-analyst',
  category: 'finance',
  title: 'Analyst',
  roleLevel: 'Financial Analyst',
  difficulty: 'medium',
  voice: 'echo',
  focusAreas: ['modeling', 'forecasting'],
  notes: 'Probe the model.',
});
const file = (rows: unknown) => [{ path: 'builtIn.json', text: JSON.stringify(rows) }];

describe('the built-in interview templates’ content', () => {
  it('as shipped has no problem and is what the build serves', () => {
    const { content, problems } = assemble(readContentFiles(fileURLToPath(new URL('./content', import.meta.url))));
    expect(problems).toEqual([]);
    expect(content).toEqual(shipped);
  });

  it('makes each row a spoken built-in interview without prepared questions', () => {
    expect(assemble(file([row()]))).toEqual({
      problems: [],
      content: [{ ...row(), mode: 'job_interview', productContext: '', customQuestions: [], answerMode: 'spoken', builtIn: true }],
    });
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['a voice the program does not offer', { voice: 'alloy' }, 'builtIn.json: [0].voice: must be one of nova, echo, onyx'],
    [
      'an unknown category',
      { category: 'sales' },
      'builtIn.json: [0].category: must be one of engineering, executive, product, marketing, finance, customer_success, general',
    ],
    ['an id that is not a built-in’s', { id: 'custom-1' }, 'builtIn.json: [0].id: a built-in id is "builtin-" and lower case letters, digits and "-"'],
    ['no focus areas', { focusAreas: [] }, 'builtIn.json: [0].focusAreas: must be a list of texts, not empty'],
    ['a field nobody reads', { answerMode: 'coding' }, 'builtIn.json: [0]: unknown field "answerMode"'],
  ])('refuses %s', (_what, change, problem) => {
    expect(assemble(file([{ ...row(), ...change }])).problems).toEqual([problem]);
  });

  it('refuses an id used twice and a file that holds no list', () => {
    expect(assemble(file([row(), row()])).problems).toEqual(['builtIn.json: [1].id: "builtin-analyst" is used twice']);
    expect(assemble(file({ rows: [] })).problems).toEqual(['builtIn.json: must hold a list of templates']);
  });
});
