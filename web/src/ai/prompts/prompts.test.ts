import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  CACHE_KEY,
  PROMPT_OVERRIDES,
  applyOverrides,
  fillPrompt,
  hydrateFromCache,
  promptDef,
  px,
  quickActionKey,
  resetPromptCatalogue,
  setPromptRowReader,
  warmPrompts,
} from './catalogue';
import {
  COPILOT_GUIDANCE_PREFIX,
  INTERVIEW_GUIDANCE_PREFIX,
  buildCopilotSystemPrompt,
  buildInterviewSystemPrompt,
  expandQuickAction,
  syncDefaultSystemPrompt,
} from './builders';
import { SCENARIO_PROMPTS, normalizeScenario } from './tables';
import {
  COPILOT_TRIAGE_PROMPT,
  DEFAULT_SYSTEM_PROMPT,
  GENERIC_COPILOT_GUIDANCE,
  INTERVIEW_COPILOT_PROMPT,
  INTERVIEW_LENGTH_AUTO,
  INTERVIEW_LENGTH_MEDIUM,
  INTERVIEW_LENGTH_SHORT,
  OLD_DEFAULT_SYSTEM_PROMPTS,
  QUICK_ACTION_PROMPTS,
} from './texts';

afterEach(() => resetPromptCatalogue());

// Where each part of an assembled prompt starts; -1 when absent.
function positions(prompt: string, parts: string[]): number[] {
  return parts.map((p) => prompt.indexOf(p));
}

describe('texts in force', () => {
  it('uses a hosted override unless it is blank, and uses it untrimmed', () => {
    applyOverrides({ 'copilot.triage': '   \n ', 'copilot.base': '  Hosted base\n', 'chat.analysis': 7 });
    expect(px('copilot.triage', COPILOT_TRIAGE_PROMPT)).toBe(COPILOT_TRIAGE_PROMPT);
    expect(px('copilot.base', DEFAULT_SYSTEM_PROMPT)).toBe('  Hosted base\n');
    // A value that is not text is no override.
    expect(px('chat.analysis', 'built-in')).toBe('built-in');
    expect(px('no.such.key', 'fallback')).toBe('fallback');
  });

  it.each([
    ['{roleLevel} at {notes}', { roleLevel: 'Senior' }, 'Senior at {notes}'],
    ['{a}{a} {b}', { a: 1, b: null }, '11 {b}'],
    ['{x-y} {x_y}', { 'x-y': 'no', x_y: 'yes' }, '{x-y} yes'],
    ['{toString}', {}, '{toString}'],
  ])('fills %j', (template, values, expected) => {
    expect(fillPrompt(template, values)).toBe(expected);
  });

  it('has a registry entry for every key the interface reads with px', () => {
    const root = join(__dirname, '..', '..');
    const keys = new Set<string>();
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (/\.tsx?$/.test(name) && !name.includes('.test.')) {
          for (const m of readFileSync(path, 'utf8').matchAll(/\bpx\(\s*'([^']+)'/g)) keys.add(m[1]!);
        }
      }
    };
    walk(root);
    expect(keys.size).toBeGreaterThan(5);
    for (const key of keys) expect(promptDef(key), key).toBeDefined();
  });
});

describe('the plain copilot prompt', () => {
  const SCENARIO = SCENARIO_PROMPTS.negotiation.prompt;

  it('puts base, guidance, scenario and triage in that order, joined by blank lines', () => {
    const prompt = buildCopilotSystemPrompt('  Be terse.  ', SCENARIO, true);
    expect(prompt).toBe([DEFAULT_SYSTEM_PROMPT, `${COPILOT_GUIDANCE_PREFIX}\nBe terse.`, SCENARIO, COPILOT_TRIAGE_PROMPT].join('\n\n'));
  });

  it.each([
    ['the built-in default', `\n${DEFAULT_SYSTEM_PROMPT}  `],
    ['an empty persona', '   '],
  ])('carries the generic guidance for %s', (_name, persona) => {
    const prompt = buildCopilotSystemPrompt(persona, '', false);
    expect(prompt).toBe([DEFAULT_SYSTEM_PROMPT, GENERIC_COPILOT_GUIDANCE].join('\n\n'));
    expect(prompt).not.toContain(COPILOT_GUIDANCE_PREFIX);
  });

  it('does not repeat a persona equal to the hosted base as guidance', () => {
    applyOverrides({ 'copilot.base': 'HOSTED BASE' });
    const prompt = buildCopilotSystemPrompt(' HOSTED BASE ', '', false);
    expect(prompt).toBe(['HOSTED BASE', GENERIC_COPILOT_GUIDANCE].join('\n\n'));
  });

  it('takes hosted guidance and triage texts, and ignores a blank triage override', () => {
    applyOverrides({ 'copilot.generic_guidance': 'HOSTED GUIDANCE', 'copilot.triage': '  ' });
    const prompt = buildCopilotSystemPrompt('', '', true);
    expect(positions(prompt, [DEFAULT_SYSTEM_PROMPT, 'HOSTED GUIDANCE', COPILOT_TRIAGE_PROMPT])).toEqual([
      0,
      DEFAULT_SYSTEM_PROMPT.length + 2,
      DEFAULT_SYSTEM_PROMPT.length + 2 + 'HOSTED GUIDANCE'.length + 2,
    ]);
  });

  it('leaves out an empty scenario and the triage contract when not asked for', () => {
    const prompt = buildCopilotSystemPrompt('Persona', SCENARIO_PROMPTS.generic.prompt, false);
    expect(prompt.split('\n\n').at(-1)).toBe(`${COPILOT_GUIDANCE_PREFIX}\nPersona`);
    expect(prompt).not.toContain('TRIAGE');
  });
});

describe('the interview prompt', () => {
  it.each([
    ['short', INTERVIEW_LENGTH_SHORT],
    ['medium', INTERVIEW_LENGTH_MEDIUM],
    ['auto', INTERVIEW_LENGTH_AUTO],
    ['something else', INTERVIEW_LENGTH_AUTO],
  ])('takes the %s length block', (length, block) => {
    expect(buildInterviewSystemPrompt('', length, false)).toBe([INTERVIEW_COPILOT_PROMPT, block].join('\n\n'));
  });

  it('adds the persona with its own prefix, then triage; never generic guidance', () => {
    expect(buildInterviewSystemPrompt(' Staff engineer. ', 'short', true)).toBe(
      [INTERVIEW_COPILOT_PROMPT, INTERVIEW_LENGTH_SHORT, `${INTERVIEW_GUIDANCE_PREFIX}\nStaff engineer.`, COPILOT_TRIAGE_PROMPT].join('\n\n'),
    );
    const withDefault = buildInterviewSystemPrompt(DEFAULT_SYSTEM_PROMPT, 'auto', false);
    expect(withDefault).not.toContain('ADDITIONAL GUIDANCE (persona');
    expect(withDefault).not.toContain(GENERIC_COPILOT_GUIDANCE);
  });

  it('takes hosted texts for its base and length blocks', () => {
    applyOverrides({ 'copilot.interview_base': 'IB', 'copilot.interview_length_medium': 'LM' });
    expect(buildInterviewSystemPrompt('', 'medium', false)).toBe('IB\n\nLM');
  });
});

describe('scenarios and quick actions', () => {
  it.each([
    [' Interview-Candidate. ', 'interview_candidate'],
    ['MEETING', 'meeting'],
    ['lecture / talk', 'generic'],
    ['sales call', 'generic'],
    ['', 'generic'],
    ['__support__', 'support'],
  ])('normalises %j to %s', (text, key) => {
    expect(normalizeScenario(text)).toBe(key);
  });

  it.each([
    ['What should I say?', 'what_should_i_say'],
    ['Fact-check', 'fact_check'],
    ['  Visualize as diagram!! ', 'visualize_as_diagram'],
    ['Über 2 things', 'ber_2_things'],
  ])('keys %j as %s', (label, key) => {
    expect(quickActionKey(label)).toBe(key);
  });

  it('expands a quick action to its hosted text, its built-in prompt, or its own label', () => {
    expect(expandQuickAction('Recap')).toBe(QUICK_ACTION_PROMPTS.Recap);
    applyOverrides({ 'quick_action.recap': 'Hosted recap' });
    expect(expandQuickAction('Recap')).toBe('Hosted recap');
    expect(expandQuickAction('Summarise the pricing')).toBe('Summarise the pricing');
    expect(promptDef('quick_action.what_should_i_say')?.label).toBe('Quick action: “What should I say?”');
  });
});

describe('hosted overrides', () => {
  function rows(data: unknown, error: unknown = null) {
    return vi.fn(async () => ({ data, error }));
  }

  it('applies the rows with a key and text content, and caches the whole map', async () => {
    const reader = rows([
      { key: 'copilot.base', content: 'Hosted base' },
      { key: '', content: 'no key' },
      { key: 'chat.analysis', content: null },
      { key: 'copilot.triage', content: '   ' },
      'junk',
    ]);
    setPromptRowReader(reader);
    await warmPrompts();
    expect(px('copilot.base', 'x')).toBe('Hosted base');
    expect(px('copilot.triage', 'built-in')).toBe('built-in');
    expect(JSON.parse(localStorage.getItem(CACHE_KEY)!)).toEqual({ 'copilot.base': 'Hosted base', 'copilot.triage': '   ' });
    // Warm once per page unless forced.
    await warmPrompts();
    expect(reader).toHaveBeenCalledTimes(1);
    await warmPrompts(true);
    expect(reader).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['an error', rows(null, { message: 'down' })],
    ['a reply that is no list', rows({ key: 'copilot.base' })],
    ['a throwing read', vi.fn(async () => Promise.reject(new Error('offline')))],
  ])('stays unwarmed after %s and tries again next time', async (_name, failing) => {
    setPromptRowReader(failing);
    await warmPrompts();
    const ok = rows([{ key: 'copilot.base', content: 'B' }]);
    setPromptRowReader(ok);
    await warmPrompts();
    expect(ok).toHaveBeenCalledTimes(1);
    expect(px('copilot.base', 'x')).toBe('B');
  });

  it('keeps the last override of a deleted row, across a restart, until the cache is cleared', async () => {
    setPromptRowReader(rows([{ key: 'copilot.base', content: 'Old hosted' }]));
    await warmPrompts();
    setPromptRowReader(rows([{ key: 'chat.analysis', content: 'New analysis' }]));
    await warmPrompts(true);
    expect(px('copilot.base', 'x')).toBe('Old hosted');

    // The next start: nothing in memory, the cache read at load.
    PROMPT_OVERRIDES.clear();
    hydrateFromCache();
    expect(px('copilot.base', 'x')).toBe('Old hosted');
    expect(px('chat.analysis', 'x')).toBe('New analysis');

    PROMPT_OVERRIDES.clear();
    localStorage.setItem(CACHE_KEY, '{not json');
    hydrateFromCache();
    expect(px('copilot.base', 'built-in')).toBe('built-in');
  });
});

describe('old default personas', () => {
  it.each([
    ['an old default, padded', `\n  ${OLD_DEFAULT_SYSTEM_PROMPTS[1]}  `, DEFAULT_SYSTEM_PROMPT],
    ['a persona of its own', 'My own persona', 'My own persona'],
  ])('replaces %s only', (_name, stored, expected) => {
    localStorage.setItem('system_prompt', stored);
    syncDefaultSystemPrompt();
    expect(localStorage.getItem('system_prompt')).toBe(expected);
  });
});
