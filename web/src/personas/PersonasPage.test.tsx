import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { streamOf, type FakeBackend } from '../backend/testing/fakeBackend';
import { findHeading, renderPage, type RenderedPage } from '../test/renderPage';
import { clickThrough, installStyles } from '../test/stacking';

const SIGNED_IN = { label: 'dashboard', path: '/personas', signedInAs: 'ada@example.com' } as const;

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

function personaRows(page: RenderedPage) {
  return page.sql.db.prepare('SELECT id, name, prompt FROM system_prompts WHERE deleted_at IS NULL ORDER BY id').all() as Array<{
    id: number;
    name: string;
    prompt: string;
  }>;
}

// The hosted chat function answering with `text` in two pieces.
function chatAnswers(backend: FakeBackend, text: string) {
  const half = Math.ceil(text.length / 2);
  const piece = (t: string) => `data: ${JSON.stringify({ choices: [{ delta: { content: t } }] })}\n`;
  backend.functions.set('chat', () => new Response(streamOf([piece(text.slice(0, half)), piece(text.slice(half)), 'data: [DONE]\n'])));
}

async function findPopover(): Promise<HTMLElement> {
  return (await screen.findByText('Generate a system prompt')).closest<HTMLElement>('[role="dialog"]')!;
}

async function openPersonas(seed?: (page: RenderedPage) => void) {
  const page = await renderPage(SIGNED_IN);
  seed?.(page);
  await findHeading('Personas');
  return page;
}

describe('the personas page', () => {
  it('starts empty, creates a persona through the dialog and selects it', async () => {
    const page = await openPersonas();
    expect(await screen.findByText('No personas yet')).toBeInTheDocument();

    await page.user.click(screen.getByRole('button', { name: 'Create New' }));
    const dialog = await screen.findByRole('dialog', { name: 'Create Persona' });
    const create = within(dialog).getByRole('button', { name: 'Create' });
    expect(create).toBeDisabled();
    await page.user.type(within(dialog).getByLabelText('Name'), 'Reviewer');
    expect(create).toBeDisabled();
    await page.user.type(within(dialog).getByLabelText('Persona'), 'Review my code.');
    await page.user.click(create);

    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    const card = await screen.findByTestId('persona-card');
    expect(within(card).getByText('Reviewer')).toBeInTheDocument();
    expect(within(card).getByLabelText('Selected')).toBeInTheDocument();
    const [row] = personaRows(page);
    expect(localStorage.getItem('selected_system_prompt_id')).toBe(String(row!.id));
    expect(localStorage.getItem('system_prompt')).toBe('Review my code.');
  });

  it('edits and deletes a persona from its menu', async () => {
    const page = await openPersonas();
    await page.user.click(screen.getByRole('button', { name: 'Create New' }));
    const dialog = await screen.findByRole('dialog', { name: 'Create Persona' });
    await page.user.type(within(dialog).getByLabelText('Name'), 'Old');
    await page.user.type(within(dialog).getByLabelText('Persona'), 'Old text.');
    await page.user.click(within(dialog).getByRole('button', { name: 'Create' }));
    await screen.findByTestId('persona-card');

    await page.user.click(screen.getByRole('button', { name: 'Actions for Old' }));
    await page.user.click(await screen.findByRole('menuitem', { name: 'Edit' }));
    const edit = await screen.findByRole('dialog', { name: 'Edit Persona' });
    const name = within(edit).getByLabelText('Name');
    await page.user.clear(name);
    await page.user.type(name, 'New');
    await page.user.click(within(edit).getByRole('button', { name: 'Update' }));
    await waitFor(() => expect(personaRows(page).map((p) => p.name)).toEqual(['New']));
    expect(await screen.findByText('New')).toBeInTheDocument();

    await page.user.click(screen.getByRole('button', { name: 'Actions for New' }));
    await page.user.click(await screen.findByRole('menuitem', { name: 'Delete' }));
    const confirm = await screen.findByRole('dialog', { name: 'Delete System Prompt' });
    expect(confirm).toHaveTextContent('Are you sure you want to delete "New"?');
    await page.user.click(within(confirm).getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText('No personas yet')).toBeInTheDocument();
    expect(personaRows(page)).toEqual([]);
  });

  it('keeps the dialog open and shows the error when saving fails', async () => {
    const page = await openPersonas();
    page.api.handle('plugin:sql|execute', () => {
      throw 'database is locked';
    });
    await page.user.click(screen.getByRole('button', { name: 'Create New' }));
    const dialog = await screen.findByRole('dialog', { name: 'Create Persona' });
    await page.user.type(within(dialog).getByLabelText('Name'), 'X');
    await page.user.type(within(dialog).getByLabelText('Persona'), 'Y');
    await page.user.click(within(dialog).getByRole('button', { name: 'Create' }));
    // The page's banner, behind the dialog that stays open.
    expect(await screen.findByRole('alert', { hidden: true })).toHaveTextContent('database is locked');
    expect(screen.getByRole('dialog', { name: 'Create Persona' })).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith('Failed to save prompt:', expect.anything());
  });

  it('searches names and texts, pages by eight and goes back to page 1 on a new search', async () => {
    const page = await openPersonas();
    const insert = page.sql.db.prepare('INSERT INTO system_prompts (name, prompt, created_at) VALUES (?, ?, ?)');
    for (let i = 1; i <= 10; i++) insert.run(`Persona ${i}`, i === 10 ? 'Speaks FRENCH.' : 'Plain.', `2025-03-${String(i).padStart(2, '0')} 10:00:00`);
    await page.user.click(screen.getByRole('button', { name: 'Create New' }));
    await page.user.keyboard('{Escape}');
    // Any reload shows them; a persona list reload comes with every write or sync.
    const { refreshPrompts } = await import('./personaStore');
    await refreshPrompts();

    const list = await screen.findByTestId('persona-list');
    await waitFor(() => expect(within(list).getAllByTestId('persona-card')).toHaveLength(8));
    // Oldest first, with the stored date shown.
    expect(within(list).getAllByTestId('persona-card')[0]).toHaveTextContent('Persona 1');
    expect(within(list).getAllByTestId('persona-card')[0]).toHaveTextContent('Mar 1, 2025');
    const pager = screen.getByRole('navigation', { name: 'Persona pages' });
    expect(pager).toHaveTextContent('Page 1 / 2');
    await page.user.click(within(pager).getByRole('button', { name: 'Next' }));
    expect(pager).toHaveTextContent('Page 2 / 2');
    expect(within(list).getAllByTestId('persona-card')).toHaveLength(2);

    await page.user.type(screen.getByPlaceholderText('Search personas...'), 'french');
    expect(
      within(list)
        .getAllByTestId('persona-card')
        .map((c) => within(c).getByText(/^Persona/).textContent),
    ).toEqual(['Persona 10']);
    expect(screen.queryByRole('navigation', { name: 'Persona pages' })).toBeNull();
    await page.user.click(screen.getByRole('button', { name: 'Clear search' }));
    expect(within(list).getAllByTestId('persona-card')).toHaveLength(8);
  });
});

describe('persona templates', () => {
  async function useTemplate(page: RenderedPage, title: string, edit?: (dialog: HTMLElement) => Promise<void>) {
    const section = screen.getByTestId('persona-templates');
    await page.user.type(within(section).getByPlaceholderText('Search templates...'), `{Control>}a{/Control}${title}`);
    await page.user.click(await within(section).findByRole('button', { name: new RegExp(title) }));
    const dialog = await screen.findByRole('dialog', { name: title });
    if (edit) {
      await page.user.click(within(dialog).getByRole('button', { name: 'Edit' }));
      await edit(dialog);
      await page.user.click(within(dialog).getByRole('button', { name: 'Use this copy' }));
    } else {
      await page.user.click(within(dialog).getByRole('button', { name: 'Use this prompt' }));
    }
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  }

  it('uses a template twice without a second row, and an edited copy as a new persona of the same name', async () => {
    const page = await openPersonas();
    await useTemplate(page, 'Negotiation Strategist');
    await useTemplate(page, 'Negotiation Strategist');
    expect(personaRows(page)).toHaveLength(1);
    const [first] = personaRows(page);
    expect(localStorage.getItem('selected_system_prompt_id')).toBe(String(first!.id));
    const card = within(screen.getByTestId('persona-templates')).getByRole('button', { name: /Negotiation Strategist/ });
    expect(card).toHaveTextContent('In use');

    await useTemplate(page, 'Negotiation Strategist', async (dialog) => {
      const text = within(dialog).getByLabelText('System Prompt');
      await page.user.type(text, ' Keep it friendly.');
    });
    const rows = personaRows(page);
    expect(rows.map((r) => r.name)).toEqual(['Negotiation Strategist', 'Negotiation Strategist']);
    expect(rows[1]!.prompt).toMatch(/Keep it friendly\.$/);
    expect(localStorage.getItem('selected_system_prompt_id')).toBe(String(rows[1]!.id));
  });

  it('filters by category, counts and pages the templates', async () => {
    const page = await openPersonas();
    const section = screen.getByTestId('persona-templates');
    expect(within(section).getByTestId('template-count')).toHaveTextContent('Showing 1–8 of 33');
    await page.user.click(within(section).getByRole('button', { name: '5' }));
    expect(within(section).getByTestId('template-count')).toHaveTextContent('Showing 33–33 of 33');
    await page.user.selectOptions(within(section).getByLabelText('Category'), 'Data');
    expect(within(section).getByTestId('template-count')).toHaveTextContent('3 templates');
    expect(within(section).queryByRole('navigation')).toBeNull();
  });
});

describe('generating a persona with AI', () => {
  it('fills the dialog from a fenced answer and closes the popover', async () => {
    const page = await openPersonas();
    chatAnswers(page.backend, '```json\n{"system_prompt": "Review pull requests for security."}\n```');
    await page.user.click(screen.getByRole('button', { name: 'Create New' }));
    const dialog = await screen.findByRole('dialog', { name: 'Create Persona' });
    await page.user.click(within(dialog).getByRole('button', { name: 'Generate with AI' }));
    const popover = await findPopover();
    await page.user.click(within(popover).getByRole('button', { name: 'Generate' }));
    expect(await within(popover).findByRole('alert')).toHaveTextContent('Please describe what you want');

    await page.user.type(within(popover).getByLabelText('Description'), 'a security reviewer');
    await page.user.click(within(popover).getByRole('button', { name: 'Generate' }));
    await waitFor(() => expect(within(dialog).getByLabelText('Persona')).toHaveValue('Review pull requests for security.'));
    expect(within(dialog).getByLabelText('Name')).toHaveValue('Custom Prompt');
    expect(screen.queryByText('Generate a system prompt')).toBeNull();

    const [call] = page.backend.calls('/functions/v1/chat');
    const body = JSON.parse(call!.body as string) as { messages: Array<{ role: string; content: string }> };
    expect(body.messages.map((m) => m.role)).toEqual(['system', 'user']);
    expect(body.messages[1]!.content).toContain('"a security reviewer"');
  });

  it('is painted over the dialog, so a click on its button reaches it and keeps what was typed', async () => {
    const removeStyles = installStyles();
    try {
      const page = await openPersonas();
      chatAnswers(page.backend, '{"prompt_name": "Code Reviewer", "system_prompt": "Review code for clarity."}');
      await page.user.click(screen.getByRole('button', { name: 'Create New' }));
      const dialog = await screen.findByRole('dialog', { name: 'Create Persona' });
      await page.user.type(within(dialog).getByLabelText('Name'), 'Draft');
      await clickThrough(page.user, within(dialog).getByRole('button', { name: 'Generate with AI' }));
      const popover = await findPopover();
      await clickThrough(page.user, within(popover).getByLabelText('Description'));
      await page.user.keyboard('a code reviewer');
      const reached = await clickThrough(page.user, within(popover).getByRole('button', { name: 'Generate' }));

      expect(reached).toHaveTextContent('Generate');
      await waitFor(() => expect(within(dialog).getByLabelText('Persona')).toHaveValue('Review code for clarity.'));
      expect(within(dialog).getByLabelText('Name')).toHaveValue('Code Reviewer');
      expect(screen.getByRole('dialog', { name: 'Create Persona' })).toBe(dialog);
      expect(page.backend.calls('/functions/v1/chat')).toHaveLength(1);
    } finally {
      removeStyles();
    }
  });

  it('shows a failed request in the popover and leaves the dialog as it was', async () => {
    const page = await openPersonas();
    page.backend.functions.set('chat', () => new Response('no provider', { status: 503 }));
    await page.user.click(screen.getByRole('button', { name: 'Create New' }));
    const dialog = await screen.findByRole('dialog', { name: 'Create Persona' });
    await page.user.type(within(dialog).getByLabelText('Name'), 'Mine');
    await page.user.click(within(dialog).getByRole('button', { name: 'Generate with AI' }));
    const popover = await findPopover();
    await page.user.type(within(popover).getByLabelText('Description'), 'anything');
    await page.user.click(within(popover).getByRole('button', { name: 'Generate' }));
    expect(await within(popover).findByRole('alert')).toHaveTextContent('Error in fetchAIResponse: Backend chat error 503: no provider');
    expect(within(dialog).getByLabelText('Name')).toHaveValue('Mine');
  });
});
