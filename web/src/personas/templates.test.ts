// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { clampPage, pageOf, templateCountLabel } from './paging';
import { filterTemplates, SAMPLE_SYSTEM_PROMPTS, TEMPLATE_CATEGORIES, templateOrDefault } from './templates';

const ids = (list: { id: string }[]) => list.map((t) => t.id);

describe('the built-in templates', () => {
  it('are 33 with unique ids, texts of 450 to 760 characters, and the eight categories in order', () => {
    expect(SAMPLE_SYSTEM_PROMPTS).toHaveLength(33);
    expect(new Set(ids([...SAMPLE_SYSTEM_PROMPTS])).size).toBe(33);
    const outside = SAMPLE_SYSTEM_PROMPTS.filter((t) => t.prompt.length < 450 || t.prompt.length > 760).map((t) => [t.id, t.prompt.length]);
    expect(outside).toEqual([]);
    expect(TEMPLATE_CATEGORIES).toEqual(['Business', 'Career', 'Data', 'Engineering', 'Leadership', 'Product', 'Productivity', 'Support']);
  });

  it('fall back to the meeting assistant, whose text is the default persona', () => {
    for (const id of [null, undefined, 'no-such-template']) expect(templateOrDefault(id).id).toBe('meeting-assistant');
    expect(templateOrDefault('negotiation').title).toBe('Negotiation Strategist');
    expect(templateOrDefault(null).prompt).toBe(
      'You are my real-time meeting assistant. Listen to the conversation and help me stay on top of it without breaking my focus.\n\n' +
        'Continuously help me by:\n' +
        '- Summarizing key points and decisions in tight bullets as they happen.\n' +
        '- Capturing action items with the owner and any deadline mentioned.\n' +
        '- Suggesting sharp clarifying or follow-up questions I could ask.\n' +
        '- Flagging anything ambiguous, contradictory, or unresolved.\n\n' +
        'When I ask "recap" give a structured summary: Decisions, Action Items, Open Questions, Next Steps. Be neutral, accurate, and brief. Don\'t editorialize.',
    );
  });
});

describe('template search and category filter', () => {
  it.each([
    ['a title word in another case', 'NEGOTIATION', 'all', ['negotiation']],
    ['a description phrase', 'live tickets', 'all', ['customer-support']],
    ['a category name', 'productivity', 'all', ['meeting-assistant']],
    ['white space around the query', '  negotiation ', 'all', ['negotiation']],
    ['a query within a category', 'interview', 'Data', ['ml-interview', 'database-design-interview']],
    ['a category alone', '', 'Support', ['customer-support']],
    ['a query outside the category', 'negotiation', 'Career', []],
    ['nothing that matches', 'zzz', 'all', []],
  ])('finds templates by %s', (_case, query, category, expected) => {
    expect(ids(filterTemplates(SAMPLE_SYSTEM_PROMPTS, query, category))).toEqual(expected);
  });

  it('keeps the built-in order and everything with no query', () => {
    expect(ids(filterTemplates(SAMPLE_SYSTEM_PROMPTS, '', 'all'))).toEqual(ids([...SAMPLE_SYSTEM_PROMPTS]));
    expect(filterTemplates(SAMPLE_SYSTEM_PROMPTS, 'coach', 'Leadership').every((t) => t.category === 'Leadership')).toBe(true);
  });
});

describe('pages of eight', () => {
  const items = Array.from({ length: 33 }, (_, i) => i + 1);

  it.each([
    [1, { page: 1, pages: 5, first: 1, last: 8 }, 'Showing 1–8 of 33'],
    [5, { page: 5, pages: 5, first: 33, last: 33 }, 'Showing 33–33 of 33'],
    [9, { page: 5, pages: 5, first: 33, last: 33 }, 'Showing 33–33 of 33'],
    [0, { page: 1, pages: 5, first: 1, last: 8 }, 'Showing 1–8 of 33'],
  ])('page %s of 33 items', (page, expected, label) => {
    const p = pageOf(items, page);
    expect(p).toMatchObject(expected);
    expect(p.items).toEqual(items.slice(p.first - 1, p.last));
    expect(templateCountLabel(p)).toBe(label);
  });

  it.each([
    [[], '0 templates'],
    [[1], '1 template'],
    [[1, 2, 3, 4, 5, 6, 7, 8], '8 templates'],
  ])('counts a single page of %j', (list, label) => {
    const p = pageOf(list, 3);
    expect(p.page).toBe(1);
    expect(templateCountLabel(p)).toBe(label);
  });

  it('clamps a page into a list that shrank', () => {
    expect(clampPage(3, 17)).toBe(3);
    expect(clampPage(3, 16)).toBe(2);
    expect(clampPage(3, 0)).toBe(1);
    expect(clampPage(Number.NaN, 20)).toBe(1);
  });
});
