import { describe, expect, it } from 'vitest';
import { addGoal, compileProfile, emptyProfile, hasProfileContent, parseStructuredProfile, toggleStyle, type StructuredProfile } from './profile';

const profile = (fields: Partial<StructuredProfile>): StructuredProfile => ({ ...emptyProfile(), ...fields });

describe('compiling the profile text', () => {
  it.each([
    ['name, role and company', { name: 'Ana', role: 'Data Scientist', company: 'Acme' }, "I'm Ana a Data Scientist at Acme."],
    ['a role alone', { role: 'PM' }, "I'm a PM."],
    ['a name and a company', { name: 'Ana', company: 'Acme' }, "I'm Ana at Acme."],
    ['a company alone', { company: 'Acme' }, 'at Acme.'],
    ['only styles', { stylePrefs: ['Concise', 'Bullet points'] }, 'How I like answers: Concise, Bullet points.'],
    ['blank fields', { name: '  ', work: '\n', stylePrefs: [' '] }, ''],
    [
      'every field, in order, trimmed',
      {
        name: ' Ana ',
        role: 'engineer',
        work: ' Ship the billing API. ',
        product: 'Acme sells invoices to 2k SMBs.',
        goals: 'Sound sharp',
        expertise: 'Go, Postgres',
        stylePrefs: ['Direct, no fluff'],
        extra: "Don't mention my last job.",
      },
      [
        "I'm Ana a engineer.",
        'What I do: Ship the billing API.',
        'About my product / company (ground answers in these facts; do not invent other specifics): Acme sells invoices to 2k SMBs.',
        'What I want from you: Sound sharp',
        'My background: Go, Postgres',
        'How I like answers: Direct, no fluff.',
        "Also good to know: Don't mention my last job.",
      ].join('\n'),
    ],
  ])('from %s', (_case, fields, text) => {
    expect(compileProfile(profile(fields))).toBe(text);
  });

  it('counts any non-blank field or a chosen style as content', () => {
    expect(hasProfileContent(emptyProfile())).toBe(false);
    expect(hasProfileContent(profile({ extra: '  ' }))).toBe(false);
    expect(hasProfileContent(profile({ extra: 'x' }))).toBe(true);
    expect(hasProfileContent(profile({ stylePrefs: ['Casual tone'] }))).toBe(true);
  });
});

describe('goal chips and style toggles', () => {
  it.each([
    ['empty goals', '', 'Practice system design out loud'],
    ['goals that hold it already', 'Practice system design out loud', 'Practice system design out loud'],
    ['goals that hold it in another case', 'be sharp\npractice SYSTEM design out loud!', 'be sharp\npractice SYSTEM design out loud!'],
    ['other goals', 'Be sharp', 'Be sharp\nPractice system design out loud'],
    ['other goals ending in a new line', 'Be sharp\n', 'Be sharp\nPractice system design out loud'],
  ])('adds the chip to %s', (_case, goals, expected) => {
    expect(addGoal(goals, 'Practice system design out loud')).toBe(expected);
  });

  it('leaves one copy when the same chip is added twice', () => {
    const chip = 'Practice system design out loud';
    const twice = addGoal(addGoal('Be sharp', chip), chip);
    expect(twice.split(chip)).toHaveLength(2);
  });

  it('adds and removes a style', () => {
    expect(toggleStyle(['Concise'], 'Use examples')).toEqual(['Concise', 'Use examples']);
    expect(toggleStyle(['Concise', 'Use examples'], 'Concise')).toEqual(['Use examples']);
  });
});

describe('reading the stored structured profile', () => {
  it.each([
    ['nothing', null, emptyProfile()],
    ['text that is not JSON', '{name: Ana', emptyProfile()],
    ['a list', '["Ana"]', emptyProfile()],
    ['styles that are not a list', '{"name":"Ana","stylePrefs":"Concise"}', profile({ name: 'Ana' })],
    ['fields of the wrong type', '{"name":3,"role":"PM","stylePrefs":["Concise",4]}', profile({ role: 'PM', stylePrefs: ['Concise'] })],
  ])('reads %s field by field', (_case, text, expected) => {
    expect(parseStructuredProfile(text)).toEqual(expected);
  });
});
