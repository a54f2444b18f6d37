import { beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_SYSTEM_PROMPT, OLD_DEFAULT_SYSTEM_PROMPTS } from '../ai';
import { seedLocalDefaults } from './defaults';

beforeEach(() => window.localStorage.clear());

describe('replacing an old default persona text at start-up', () => {
  it.each([
    ['the first old default', OLD_DEFAULT_SYSTEM_PROMPTS[0]!, DEFAULT_SYSTEM_PROMPT],
    ['an old default with white space around it', `\n  ${OLD_DEFAULT_SYSTEM_PROMPTS[2]!}  \n`, DEFAULT_SYSTEM_PROMPT],
    ['every old default', OLD_DEFAULT_SYSTEM_PROMPTS[1]!, DEFAULT_SYSTEM_PROMPT],
    ['a text the user edited', `${OLD_DEFAULT_SYSTEM_PROMPTS[0]!} Also be funny.`, `${OLD_DEFAULT_SYSTEM_PROMPTS[0]!} Also be funny.`],
    ['a persona of the user', 'Coach me for interviews.', 'Coach me for interviews.'],
    ['an empty text', '', ''],
  ])('%s', (_case, stored, expected) => {
    window.localStorage.setItem('system_prompt', stored);
    seedLocalDefaults();
    expect(window.localStorage.getItem('system_prompt')).toBe(expected);
  });

  it('stores nothing when there is no text', () => {
    seedLocalDefaults();
    expect(window.localStorage.getItem('system_prompt')).toBeNull();
  });
});
