// The set-up screen on the practice page: the built-ins by category, search and pages, choosing
// prepared questions, the editor's 20 questions, what it keeps of the user's own interview and its
// copy of a built-in, deleting, and the introduction.
import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { findHeading, renderPage, type RenderedPage } from '../../test/renderPage';
import { fakeSpeech } from '../speech/testing/fakeSpeech';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const questions = (n: number) => Array.from({ length: n }, (_, i) => `Question ${i + 1}?`);

async function open(templates?: unknown[], intro = false): Promise<RenderedPage> {
  const page = await renderPage({
    path: '/interview-practice',
    signedInAs: 'ada@example.com',
    prepare: async () => {
      if (templates) window.localStorage.setItem('interview_templates_v1', JSON.stringify(templates));
      if (!intro) window.localStorage.setItem('tv:practice-intro-dismissed', '1');
      (await import('../speech/player')).setSpeechEnvironment(fakeSpeech().env);
    },
  });
  await findHeading('Interview Practice');
  return page;
}

const stored = () => JSON.parse(window.localStorage.getItem('interview_templates_v1') ?? '[]') as Array<{ id: string; title: string; customQuestions: string[] }>;
const cards = () => screen.getAllByTestId('template-card').map((c) => c.getAttribute('aria-label'));

describe('the interview templates', () => {
  it('counts the built-ins by category, filters, searches and pages by 9', async () => {
    const page = await open();
    await page.user.click(screen.getByRole('tab', { name: 'Interview templates' }));
    const chips = within(screen.getByRole('group', { name: 'Categories' }))
      .getAllByRole('button')
      .map((b) => b.textContent);
    expect(chips).toEqual([
      'All · 22',
      'Engineering · 4',
      'Executive · 3',
      'Product management · 3',
      'Marketing · 3',
      'Finance · 3',
      'Customer Success · 3',
      'General · 3',
    ]);
    expect(cards()).toHaveLength(9);
    expect(
      within(screen.getByRole('navigation', { name: 'Pages' }))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['1', '2', '3']);
    await page.user.click(screen.getByRole('button', { name: 'Finance · 3' }));
    expect(cards()).toEqual(['Financial Analyst', 'FP&A Manager', 'Controller / Accounting']);
    await page.user.click(screen.getByRole('button', { name: 'All · 22' }));
    // Search reaches the voice label and the focus areas too.
    await page.user.type(screen.getByPlaceholderText('Search templates…'), 'board materials');
    expect(cards()).toEqual(['FP&A Manager']);
    const card = screen.getByRole('article', { name: 'FP&A Manager' });
    expect(within(card).getByText('Hard · 5 questions · budgeting & planning, scenario analysis')).toBeInTheDocument();
  });

  it('starts with only the chosen prepared questions, in list order', async () => {
    const page = await open([
      { id: 'custom-1-aaaaa', title: 'Mine', customQuestions: ['Alpha?', 'Beta?', 'Gamma?'], customQuestionCategories: ['coding', 'technical', 'behavioral'] },
    ]);
    const card = await screen.findByRole('article', { name: 'Mine' });
    await page.user.click(within(card).getByRole('button', { name: /Details/ }));
    await page.user.click(within(card).getByRole('checkbox', { name: 'Alpha?' }));
    await page.user.click(within(card).getByRole('button', { name: 'Practice 2 selected' }));
    await waitFor(() => expect(screen.getByTestId('behavioral-question')).toHaveTextContent('Beta?'));
    expect(screen.getByText('Question 1 of 2')).toBeInTheDocument();
  });
});

describe('the editor', () => {
  it('keeps all 20 prepared questions of a template, saying "20/20"', async () => {
    const page = await open([{ id: 'custom-1-aaaaa', title: 'Twenty', roleLevel: 'PM', customQuestions: questions(20) }]);
    const card = await screen.findByRole('article', { name: 'Twenty' });
    await page.user.click(within(card).getByRole('button', { name: /Edit type/ }));
    expect(await screen.findByText(/Practice questions 20\/20/)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Add question' })).toBeNull();
    await page.user.click(screen.getByRole('button', { name: 'Remove question 20' }));
    expect(screen.getByText(/Practice questions 19\/20/)).toBeInTheDocument();
    await page.user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('“Twenty” is ready to practice.')).toBeInTheDocument();
    expect(stored()).toEqual([expect.objectContaining({ id: 'custom-1-aaaaa', customQuestions: questions(19) })]);
  });

  // What job-posting research saves: a design, a coding and a spoken question in a spoken
  // interview, the design question with its guide.
  const RESEARCHED = {
    id: 'custom-1-rrrrr',
    title: 'Acme loop',
    roleLevel: 'Backend Engineer',
    focusAreas: ['system design', 'coding'],
    answerMode: 'spoken',
    customQuestions: ['Design a rate limiter.', 'Reverse a linked list.', 'Tell me about a conflict.'],
    customQuestionCategories: ['system_design', 'coding', 'behavioral'],
    customModelAnswers: ['### 1. Requirements & scale\nA token bucket per key.', '', ''],
  };
  const storedTemplate = () => JSON.parse(window.localStorage.getItem('interview_templates_v1') ?? '[]')[0] as Record<string, unknown>;

  it("keeps the categories and prepared answers of the user's own interview when nothing changed", async () => {
    const page = await open([RESEARCHED]);
    await page.user.click(within(await screen.findByRole('article', { name: 'Acme loop' })).getByRole('button', { name: /Edit type/ }));
    await page.user.click(await screen.findByRole('button', { name: 'Save' }));
    expect(await screen.findByText('“Acme loop” is ready to practice.')).toBeInTheDocument();
    expect(storedTemplate()).toMatchObject({
      answerMode: 'spoken',
      customQuestions: RESEARCHED.customQuestions,
      customQuestionCategories: ['system_design', 'coding', 'behavioral'],
      customModelAnswers: RESEARCHED.customModelAnswers,
    });
  });

  it('moves categories and prepared answers with their questions, and drops an answer whose question was reworded', async () => {
    const page = await open([RESEARCHED]);
    await page.user.click(within(await screen.findByRole('article', { name: 'Acme loop' })).getByRole('button', { name: /Edit type/ }));
    await page.user.click(await screen.findByRole('button', { name: 'Remove question 2' }));
    await page.user.click(screen.getByRole('button', { name: 'Add question' }));
    await page.user.type(screen.getByRole('textbox', { name: 'Practice question 3' }), 'Why Acme?');
    await page.user.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('“Acme loop” is ready to practice.');
    expect(storedTemplate()).toMatchObject({
      customQuestions: ['Design a rate limiter.', 'Tell me about a conflict.', 'Why Acme?'],
      customQuestionCategories: ['system_design', 'behavioral', 'behavioral'],
      customModelAnswers: [RESEARCHED.customModelAnswers[0], '', ''],
    });

    await page.user.click(within(await screen.findByRole('article', { name: 'Acme loop' })).getByRole('button', { name: /Edit type/ }));
    await page.user.type(await screen.findByRole('textbox', { name: 'Practice question 1' }), ' With bursts.');
    await page.user.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('“Acme loop” is ready to practice.');
    const saved = storedTemplate();
    expect(saved.customQuestions).toEqual(['Design a rate limiter. With bursts.', 'Tell me about a conflict.', 'Why Acme?']);
    expect(saved.customQuestionCategories).toEqual(['system_design', 'behavioral', 'behavioral']);
    expect(saved.customModelAnswers).toBeUndefined();
  });

  it('saves an edited built-in as a personalized copy, and asks for a name and a role', async () => {
    const page = await open();
    await page.user.click(screen.getByRole('tab', { name: 'Interview templates' }));
    const card = screen.getByRole('article', { name: 'Product Manager' });
    await page.user.click(within(card).getByRole('button', { name: /Customize/ }));
    const name = await screen.findByRole('textbox', { name: 'Name' });
    await page.user.clear(name);
    await page.user.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Give this interview type a name.');
    await page.user.type(name, 'My PM');
    await page.user.clear(screen.getByRole('textbox', { name: 'Role / level' }));
    await page.user.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByRole('alert')).toHaveTextContent('What role or level is this interview for?');
    await page.user.type(screen.getByRole('textbox', { name: 'Role / level' }), 'Senior PM');
    await page.user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Saved to Personalized')).toBeInTheDocument();
    expect(stored()).toEqual([expect.objectContaining({ id: expect.stringMatching(/^custom-/), title: 'My PM', roleLevel: 'Senior PM' })]);
    expect(screen.getByRole('tab', { name: /Personalized/ })).toHaveAttribute('aria-selected', 'true');
    expect(cards()).toEqual(['My PM']);
  });

  it('deletes a personalized interview after the confirmation', async () => {
    const page = await open([{ id: 'custom-1-aaaaa', title: 'Gone soon' }]);
    await page.user.click(await screen.findByRole('button', { name: 'Delete Gone soon' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveTextContent("Delete “Gone soon”? This can't be undone.");
    await page.user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText('Interview deleted')).toBeInTheDocument();
    expect(stored()).toEqual([]);
  });
});

describe('the introduction', () => {
  it('goes round its four slides, stays dismissed, and comes back with "How it works"', async () => {
    const page = await open(undefined, true);
    const intro = await screen.findByTestId('practice-intro');
    expect(intro).toHaveTextContent('Pick what to practice');
    await page.user.click(within(intro).getByRole('button', { name: 'Previous' }));
    expect(intro).toHaveTextContent('Real questions, top companies');
    await page.user.click(within(intro).getByRole('button', { name: 'Next' }));
    await page.user.click(within(intro).getByRole('button', { name: 'Next' }));
    expect(intro).toHaveTextContent('Answer in any format');
    await page.user.click(within(intro).getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByTestId('practice-intro')).toBeNull();
    expect(window.localStorage.getItem('tv:practice-intro-dismissed')).toBe('1');
    await page.user.click(screen.getByRole('button', { name: /How it works/ }));
    expect(await screen.findByTestId('practice-intro')).toHaveTextContent('Pick what to practice');
    expect(window.localStorage.getItem('tv:practice-intro-dismissed')).toBeNull();
  });
});
