// @vitest-environment node
// The persona templates' content check: the shipped files pass and are what the build serves; the
// files come in the order of their numbers with the prompt as written; and each rule refuses the
// file that breaks it, naming the file.
import { fileURLToPath } from 'node:url';
import shipped from 'virtual:tavelin-persona-templates';
import { describe, expect, it } from 'vitest';
import { readContentFiles } from '../../vite/contentPlugin.js';
import { DEFAULT_PERSONA_ID, assemble } from './templateContent';

const head = (fields: Record<string, string>) => ['---', ...Object.entries(fields).map(([k, v]) => `${k}: ${v}`), '---'].join('\n');
const FIELDS = { title: 'Negotiator', category: 'Business', description: 'Holds the line: calmly.', icon: 'handshake' };
const PROMPT = 'You are my negotiation strategist.\n\nHelp me:\n- Spot anchors.';
const file = (path: string, text: string) => ({ path, text });
const fallback = file(`99-${DEFAULT_PERSONA_ID}.md`, `${head({ ...FIELDS, title: 'Meetings' })}\n\nTake notes.\n`);

describe('the persona templates’ content', () => {
  it('as shipped has no problem and is what the build serves', () => {
    const { content, problems } = assemble(readContentFiles(fileURLToPath(new URL('./content', import.meta.url))));
    expect(problems).toEqual([]);
    expect(content).toEqual(shipped);
  });

  it('reads the files in the order of their numbers, the id from the name and the prompt as written', () => {
    const { content, problems } = assemble([
      fallback,
      file('02-negotiation.md', `${head(FIELDS)}\n\n${PROMPT}\n`),
      file('01-coach.md', `${head({ ...FIELDS, title: 'Coach' })}\nCoach me.`),
    ]);
    expect(problems).toEqual([]);
    expect(content.map((t) => t.id)).toEqual(['coach', 'negotiation', DEFAULT_PERSONA_ID]);
    expect(content[1]).toEqual({ id: 'negotiation', ...FIELDS, prompt: PROMPT });
  });

  it.each<[string, string, string, string]>([
    ['a name without its number', 'negotiation.md', `${head(FIELDS)}\n\n${PROMPT}`, 'negotiation.md: a template\'s file is named "NN-<id>.md"'],
    ['no head', '02-negotiation.md', PROMPT, '02-negotiation.md: must start with a head between two "---" lines'],
    [
      'a field nobody reads',
      '02-negotiation.md',
      `${head({ ...FIELDS, colour: 'red' })}\n\n${PROMPT}`,
      '02-negotiation.md: line 6: not one of the fields title, category, description, icon: colour: red',
    ],
    ['a field missing', '02-negotiation.md', `${head({ title: 'N', category: 'B', icon: 'handshake' })}\n\n${PROMPT}`, '02-negotiation.md: has no "description"'],
    [
      'an icon the page does not draw',
      '02-negotiation.md',
      `${head({ ...FIELDS, icon: 'sword' })}\n\n${PROMPT}`,
      '02-negotiation.md: icon "sword" is not one the page draws',
    ],
    ['no prompt', '02-negotiation.md', `${head(FIELDS)}\n\n  \n`, '02-negotiation.md: has no prompt after its head'],
  ])('refuses %s', (_what, path, text, problem) => {
    expect(assemble([fallback, file(path, text)]).problems).toEqual([expect.stringContaining(problem)]);
  });

  it('refuses a number or an id used twice, and a set without the default persona', () => {
    const one = `${head(FIELDS)}\n\n${PROMPT}`;
    expect(assemble([fallback, file('01-a.md', one), file('01-b.md', one)]).problems).toEqual(['01-b.md: the number 01 is used twice']);
    expect(assemble([fallback, file('01-a.md', one), file('02-a.md', one)]).problems).toEqual(['02-a.md: the id "a" is used twice']);
    expect(assemble([file('01-a.md', one)]).problems).toEqual([`the default persona "${DEFAULT_PERSONA_ID}" has no template`]);
  });
});
