// @vitest-environment node
// The recap pages' rules over local days and times, run in a zone west and one east of UTC:
// date ranges and their labels, the list's filter, groups and marks, the download, the home
// figures and the recap page's suggestions.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { ConversationSummary } from '../data';
import { conversationFigures, plainPreview, practiceFigures, questionCount, sessionLength } from '../home/homeFigures';
import { conversationMarkdown, downloadFileName } from './download';
import { ALL_TIME, calendarDays, clickDay, footerText, inRange, openingMonth, presets, rangeLabel } from './list/dateRange';
import { deletePrompt, filterConversations, groupByDay, markQuery } from './list/recapsList';
import { mergeSuggestions, pinTitle, screenshotTitle, sizeInMb, transcriptItems } from './view/viewLogic';

function summary(id: string, updatedAt: number, title = id, extra: Partial<ConversationSummary> = {}): ConversationSummary {
  return { id, title, createdAt: updatedAt - 60_000, updatedAt, messageCount: 2, preview: null, firstUserMessage: null, ...extra };
}

const originalTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = originalTz;
});

describe.each(['America/Los_Angeles', 'Asia/Kolkata'])('in %s', (zone) => {
  beforeAll(() => {
    process.env.TZ = zone;
  });
  // Wednesday 12 March 2025, 10:30 local time.
  const now = () => new Date(2025, 2, 12, 10, 30);
  const local = (d: number, h = 0, m = 0, s = 0, ms = 0) => new Date(2025, 2, d, h, m, s, ms).getTime();

  it('has presets whose bounds are whole local days', () => {
    expect(new Date(2025, 2, 12).getTimezoneOffset()).toBe(zone === 'America/Los_Angeles' ? 420 : -330);
    const byLabel = Object.fromEntries(presets(now()).map((p) => [p.label, p.range]));
    expect(Object.keys(byLabel)).toEqual(['All time', 'Today', 'Yesterday', 'Last 7 days', 'Last 30 days', 'This month', 'This year']);
    expect(byLabel['All time']).toEqual(ALL_TIME);
    expect(byLabel.Today!.from!.getTime()).toBe(local(12));
    expect(byLabel.Today!.to!.getTime()).toBe(local(12, 23, 59, 59, 999));
    expect(byLabel.Yesterday!.from!.getTime()).toBe(local(11));
    expect(byLabel['Last 7 days']!.from!.getTime()).toBe(local(6));
    expect(byLabel['Last 30 days']!.from!.getTime()).toBe(new Date(2025, 1, 11).getTime());
    expect(byLabel['This month']!.from!.getTime()).toBe(local(1));
    expect(byLabel['This year']!.from!.getTime()).toBe(new Date(2025, 0, 1).getTime());
  });

  it('includes 23:59 on the end day and not 00:00 the day after', () => {
    const range = { from: new Date(local(10)), to: new Date(local(11, 23, 59, 59, 999)) };
    expect(inRange(local(11, 23, 59), range)).toBe(true);
    expect(inRange(local(12, 0, 0), range)).toBe(false);
    expect(inRange(local(10, 0, 0), range)).toBe(true);
    expect(inRange(local(9, 23, 59, 59, 999), range)).toBe(false);
    const list = filterConversations([summary('late', local(11, 23, 59)), summary('next', local(12, 0, 0))], '', new Map(), range);
    expect(list.map((c) => c.id)).toEqual(['late']);
  });

  it.each([
    ['no bounds', null, null, 'All time'],
    ['today', [12], [12], 'Today'],
    ['the last 7 days', [6], [12], 'Last 7 days'],
    ['one other day', [3], [3], 'Mar 3, 2025'],
    ['a range', [3], [5], 'Mar 3 – Mar 5, 2025'],
    ['only a start', [3], null, 'From Mar 3, 2025'],
    ['only an end', null, [5], 'Until Mar 5, 2025'],
  ])('labels %s "%s"', (_name, from, to, label) => {
    const range = {
      from: from ? new Date(local(from[0]!)) : null,
      to: to ? new Date(local(to[0]!, 23, 59, 59, 999)) : null,
    };
    expect(rangeLabel(range, now())).toBe(label);
  });

  it('builds a range from clicks and says what to pick next', () => {
    let r = clickDay(ALL_TIME, new Date(local(10, 15)));
    expect(r).toEqual({ from: new Date(local(10)), to: null });
    expect(footerText(r, now())).toBe('Mar 10, 2025 · pick end date');
    // A day before the start makes the range that day to the start.
    r = clickDay(r, new Date(local(4)));
    expect(r).toEqual({ from: new Date(local(4)), to: new Date(local(10, 23, 59, 59, 999)) });
    expect(footerText(r, now())).toBe('Mar 4 – Mar 10, 2025');
    // A complete range starts again.
    r = clickDay(r, new Date(local(20)));
    expect(r).toEqual({ from: new Date(local(20)), to: null });
    r = clickDay(r, new Date(local(22)));
    expect(r.to!.getTime()).toBe(local(22, 23, 59, 59, 999));
    expect(footerText(ALL_TIME, now())).toBe('Pick a start date');
  });

  it('shows 42 days from the Sunday before the 1st, opening on the end’s month', () => {
    const days = calendarDays(new Date(2025, 2, 20));
    expect(days).toHaveLength(42);
    expect(days[0]!.getTime()).toBe(new Date(2025, 1, 23).getTime());
    expect(days[0]!.getDay()).toBe(0);
    expect(openingMonth({ from: new Date(2025, 0, 5), to: new Date(2025, 3, 2) }, now()).getMonth()).toBe(3);
    expect(openingMonth({ from: new Date(2025, 0, 5), to: null }, now()).getMonth()).toBe(0);
    expect(openingMonth(ALL_TIME, now()).getMonth()).toBe(2);
  });

  it('groups rows under their local day, newest first', () => {
    const rows = filterConversations([summary('a', local(11, 23, 59)), summary('b', local(12, 0, 1)), summary('c', local(12, 9))], '', new Map(), ALL_TIME);
    expect(groupByDay(rows).map((g) => [g.label, g.rows.map((r) => r.id)])).toEqual([
      ['Wed, Mar 12', ['c', 'b']],
      ['Tue, Mar 11', ['a']],
    ]);
  });

  it('counts days active by local date and conversations of the last 7 days', () => {
    const list = [summary('a', local(11, 23, 59)), summary('b', local(12, 0, 1)), summary('c', local(12, 9)), summary('old', local(1))];
    expect(conversationFigures(list, local(12, 10, 30))).toEqual({ count: 4, thisWeek: 3, messages: 8, average: '2.0', daysActive: 3 });
  });
});

describe('the recaps list', () => {
  const list = [summary('1', 5, 'Ab testing'), summary('2', 3, 'Weekly sync'), summary('3', 9, 'Planning'), summary('4', 7, 'Hiring')];

  it('shows titles holding the query and conversations with a snippet, newest first', () => {
    const snippets = new Map([['2', '…we should try an AB test…']]);
    expect(filterConversations(list, ' ab ', snippets, ALL_TIME).map((c) => c.id)).toEqual(['1', '2']);
    expect(filterConversations(list, '', new Map(), ALL_TIME).map((c) => c.id)).toEqual(['3', '4', '1', '2']);
  });

  it('marks every occurrence of the whole query, whatever its case', () => {
    expect(markQuery('ab AB aB xab', 'Ab')).toEqual([
      { text: 'ab', marked: true },
      { text: ' ', marked: false },
      { text: 'AB', marked: true },
      { text: ' ', marked: false },
      { text: 'aB', marked: true },
      { text: ' x', marked: false },
      { text: 'ab', marked: true },
    ]);
    expect(markQuery('a b', 'a b')).toEqual([{ text: 'a b', marked: true }]);
    expect(markQuery('nothing here', '')).toEqual([{ text: 'nothing here', marked: false }]);
  });

  it.each([
    [1, 'Delete 1 conversation?'],
    [3, 'Delete 3 conversations?'],
  ])('asks before deleting %i', (n, text) => {
    expect(deletePrompt(n)).toBe(text);
  });
});

describe('downloading a conversation', () => {
  it.each([
    ['Q3 Review: Budget & Plan', 'q3_review__budge.md'],
    ['Short', 'short.md'],
    ['Café déjà vu', 'caf__d_j__vu.md'],
  ])('names "%s" %s', (title, name) => {
    expect(downloadFileName(title)).toBe(name);
  });

  it('writes the header and every message', () => {
    const text = conversationMarkdown({
      id: 'c',
      title: 'Sync',
      createdAt: 0,
      updatedAt: 0,
      messages: [
        { id: 'm1', role: 'user', content: 'Hello', timestamp: 1 },
        { id: 'm2', role: 'assistant', content: 'Hi there', timestamp: 2 },
      ],
    });
    const created = new Date(0).toLocaleString();
    expect(text).toBe(`# Sync\n\n**Created:** ${created}\n**Updated:** ${created}\n**Messages:** 2\n\n---\n\n## USER: Hello\n\n## ASSISTANT: Hi there`);
  });
});

describe('the home figures', () => {
  it.each([
    [59.6 * 60_000, '1h'],
    [90 * 60_000, '1h 30m'],
    [42 * 60_000, '42m'],
    [60_000, '1m'],
    [720 * 60_000, '12h'],
    [30_000, null],
    [13 * 60 * 60_000, null],
    [-60_000, null],
  ])('a session of %d ms reads %s', (ms, text) => {
    expect(sessionLength(1_000_000, 1_000_000 + ms)).toBe(text);
  });

  it.each([
    ['a heading and a paragraph', '### Plan for Q3\n\nShip the **beta** in May.', 'Plan for Q3 Ship the beta in May.'],
    ['a fenced block', 'Why does this fail?\n```ts\nconst x: number = "a";\n```', 'Why does this fail? const x: number = "a";'],
    ['a list and a link', '- [the doc](https://example.com/d)\n- `npm ci` first\n\n---', 'the doc npm ci first'],
    ['plain words', 'Can you hear me?', 'Can you hear me?'],
    ['only marks', '```\n```\n\n***', ''],
  ])('shows %s in a preview as plain text', (_case, text, preview) => {
    expect(plainPreview(text)).toBe(preview);
  });

  it('keeps a preview of a long message short, without halving a character', () => {
    const preview = plainPreview(`# Notes\n\n${'😀'.repeat(400)}`);
    expect(Array.from(preview)).toHaveLength(300);
    expect(preview.startsWith('Notes 😀')).toBe(true);
    expect(preview.endsWith('😀')).toBe(true);
  });

  it('reads the practice results', () => {
    const results = [
      { id: 'a', templateTitle: 'Backend', createdAt: 3, overallScore: 4, answers: ['x', '(skipped)', ''], bankQuestionIds: [] },
      { id: 'b', templateTitle: '', createdAt: 9, overallScore: 0, answers: ['y'], bankQuestionIds: [] },
      { id: 'c', templateTitle: '', createdAt: 5, overallScore: 3, answers: [], bankQuestionIds: [] },
      { id: 'd', templateTitle: '', createdAt: 1, overallScore: 5, answers: ['z'], bankQuestionIds: [] },
    ];
    const f = practiceFigures(results);
    expect(f).toMatchObject({ sessions: 4, average: '4.0', questions: 3 });
    expect(f.recent.map((r) => r.id)).toEqual(['b', 'c', 'a']);
    expect(practiceFigures([])).toMatchObject({ sessions: 0, average: null, questions: 0, recent: [] });
    expect(conversationFigures([], 0)).toEqual({ count: 0, thisWeek: 0, messages: 0, average: null, daysActive: 0 });
    expect([questionCount(1), questionCount(2)]).toEqual(['1 question', '2 questions']);
  });
});

describe('the recap page', () => {
  const s = (label: string) => ({ label, prompt: `${label}?` });

  it('lists the pins first, then the chat’s own not pinned, four in all', () => {
    expect(mergeSuggestions([s('Budget')], [s(' budget '), s('Dates'), s('Owners'), s('Risks'), s('More')]).map((x) => x.label)).toEqual([
      'Budget',
      'Dates',
      'Owners',
      'Risks',
    ]);
    expect(mergeSuggestions([], [s('One')])).toEqual([s('One')]);
  });

  it.each([
    [false, 0, 'Pin', false],
    [false, 2, 'Max 2 pinned', true],
    [true, 2, 'Unpin', false],
  ])('pin button (pinned %s, %i pinned): %s', (pinned, count, title, disabled) => {
    expect(pinTitle(pinned, count)).toEqual({ title, disabled });
  });

  it('puts a day badge before the first message of each day, in order, without system messages', () => {
    const day1 = new Date(2025, 2, 11, 23, 0).getTime();
    const day2 = new Date(2025, 2, 12, 8, 0).getTime();
    const items = transcriptItems([
      { id: 'b', role: 'assistant', content: 'b', timestamp: day1 + 1 },
      { id: 's', role: 'system', content: 's', timestamp: day1 - 1 },
      { id: 'c', role: 'user', content: 'c', timestamp: day2 },
      { id: 'a', role: 'user', content: 'a', timestamp: day1 },
    ]);
    expect(items.map((i) => [i.message.id, i.day])).toEqual([
      ['a', 'Tue, Mar 11'],
      ['b', null],
      ['c', 'Wed, Mar 12'],
    ]);
  });

  it('titles the attachment controls', () => {
    expect(screenshotTitle(true, true, 'manual', 2, 6)).toBe('Screenshot mode (manual) - 2/6 files');
    expect(screenshotTitle(true, false, 'auto', 0, 6)).toBe('Selection mode (auto) - 0/6 files');
    expect(screenshotTitle(false, true, 'auto', 0, 6)).toBe('Screenshot not supported by current AI provider');
    expect(sizeInMb(1_572_864)).toBe('1.50 MB');
  });
});
