import { act, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { streamOf, type FakeBackend } from '../backend/testing/fakeBackend';
import { findHeading, renderPage, type RenderedPage } from '../test/renderPage';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

function chatAnswers(backend: FakeBackend, text: string) {
  backend.functions.set('chat', () => new Response(streamOf([`data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n`, 'data: [DONE]\n'])));
}

async function openProfile(): Promise<RenderedPage> {
  const page = await renderPage({ label: 'dashboard', path: '/profile', signedInAs: 'ada@example.com' });
  await findHeading('Profile');
  return page;
}

async function openBuilder(page: RenderedPage): Promise<HTMLElement> {
  await page.user.click(screen.getByRole('button', { name: 'Build with AI' }));
  return screen.findByTestId('profile-builder');
}

describe('the profile page', () => {
  it('shows the account and stores every change of the text at once', async () => {
    const page = await openProfile();
    expect(screen.getByTestId('profile-email')).toHaveTextContent('ada@example.com');
    const account = screen.getByRole('region', { name: 'Account' });
    expect(within(account).getByText('AD')).toBeInTheDocument();
    expect(within(account).getByRole('button', { name: 'Sign out' })).toBeInTheDocument();
    expect(within(screen.getByTestId('delete-account')).getByRole('button', { name: 'Delete my account' })).toBeEnabled();
    const field = screen.getByRole('textbox', { name: 'About you' });
    await page.user.type(field, 'I fly');
    expect(localStorage.getItem('user_profile')).toBe('I fly');
    expect(screen.getByRole('status')).toHaveTextContent('Saved.');
    await waitFor(() => {
      const row = page.sql.db.prepare("SELECT value FROM synced_kv WHERE key = 'user_profile'").get() as { value: string } | undefined;
      expect(row?.value).toBe('I fly');
    });
  });

  it('re-reads the text when synchronisation brings a new one', async () => {
    await openProfile();
    // Let the page's effects run first, so the text can only come from the event.
    await act(async () => {});
    localStorage.setItem('user_profile', 'From my other laptop.');
    act(() => {
      window.dispatchEvent(new CustomEvent('tavelin-kv-updated', { detail: { keys: ['user_profile'] } }));
    });
    expect(screen.getByRole('textbox', { name: 'About you' })).toHaveValue('From my other laptop.');
  });

  it('replaces the text with the guided result and says so', async () => {
    const page = await openProfile();
    const builder = await openBuilder(page);
    await page.user.type(within(builder).getByLabelText('Your role or title'), 'PM');
    await page.user.click(within(builder).getByRole('button', { name: 'Skip to review' }));
    await page.user.click(within(builder).getByRole('button', { name: 'Save profile' }));
    await waitFor(() => expect(screen.getByRole('textbox', { name: 'About you' })).toHaveValue("I'm a PM."));
    expect(await screen.findByText('Profile updated')).toBeInTheDocument();
    expect(screen.getByText('Saved what the assistant knows about you.')).toBeInTheDocument();
  });
});

describe('the guided profile dialog', () => {
  it('adds a goal chip once and toggles styles into the compiled review', async () => {
    const page = await openProfile();
    const builder = await openBuilder(page);
    expect(within(builder).getByRole('button', { name: 'Cancel' })).toBeInTheDocument();
    await page.user.click(within(builder).getByRole('button', { name: 'Next' }));
    await page.user.click(within(builder).getByRole('button', { name: 'Next' }));
    expect(builder).toHaveAttribute('data-step', 'goals');
    const chip = within(builder).getByRole('button', { name: '+ Practice system design out loud' });
    await page.user.click(chip);
    await page.user.click(chip);
    expect(within(builder).getByLabelText('How do you want the assistant to help you?')).toHaveValue('Practice system design out loud');
    await page.user.click(within(builder).getByRole('button', { name: 'Next' }));
    await page.user.click(within(builder).getByRole('button', { name: 'Next' }));
    expect(builder).toHaveAttribute('data-step', 'style');
    await page.user.click(within(builder).getByRole('button', { name: 'Concise' }));
    await page.user.click(within(builder).getByRole('button', { name: 'Bullet points' }));
    await page.user.click(within(builder).getByRole('button', { name: 'Next' }));
    expect(within(builder).getByLabelText('Your profile')).toHaveValue(
      'What I want from you: Practice system design out loud\nHow I like answers: Concise, Bullet points.',
    );
  });

  it('keeps an edit of the review until it is reset, and saves the edit', async () => {
    const page = await openProfile();
    const builder = await openBuilder(page);
    await page.user.type(within(builder).getByLabelText('What should the assistant call you?'), 'Ana');
    await page.user.click(within(builder).getByRole('button', { name: 'Skip to review' }));
    const review = within(builder).getByLabelText('Your profile');
    await page.user.type(review, ' Call me Annie.');
    expect(review).toHaveValue("I'm Ana. Call me Annie.");
    await page.user.click(within(builder).getByRole('button', { name: 'Reset to my answers' }));
    expect(review).toHaveValue("I'm Ana.");
    expect(within(builder).queryByRole('button', { name: 'Reset to my answers' })).toBeNull();
    await page.user.type(review, '  ');
    await page.user.click(within(builder).getByRole('button', { name: 'Save profile' }));
    await waitFor(() => expect(localStorage.getItem('user_profile')).toBe("I'm Ana."));
  });

  it('polishes the text with the AI, and shows a failure under it with the text unchanged', async () => {
    const page = await openProfile();
    const builder = await openBuilder(page);
    await page.user.click(within(builder).getByRole('button', { name: 'Skip to review' }));
    expect(within(builder).getByRole('button', { name: 'Improve with AI' })).toBeDisabled();
    expect(within(builder).getByRole('button', { name: 'Save profile' })).toBeDisabled();
    await page.user.click(within(builder).getByRole('button', { name: 'Back' }));
    await page.user.click(within(builder).getByRole('button', { name: 'Back' }));
    await page.user.type(within(builder).getByLabelText("What's your background and areas of expertise?"), 'ten years of go');
    await page.user.click(within(builder).getByRole('button', { name: 'Skip to review' }));

    page.backend.functions.set('chat', () => new Response('busy', { status: 503 }));
    await page.user.click(within(builder).getByRole('button', { name: 'Improve with AI' }));
    expect(await within(builder).findByRole('alert')).toHaveTextContent('Error in fetchAIResponse: Backend chat error 503: busy');
    expect(within(builder).getByLabelText('Your profile')).toHaveValue('My background: ten years of go');

    chatAnswers(page.backend, '  I have ten years of Go experience.  ');
    await page.user.click(within(builder).getByRole('button', { name: 'Improve with AI' }));
    await waitFor(() => expect(within(builder).getByLabelText('Your profile')).toHaveValue('I have ten years of Go experience.'));
    expect(within(builder).getByRole('button', { name: 'Reset to my answers' })).toBeInTheDocument();
    const body = JSON.parse(page.backend.calls('/functions/v1/chat').at(-1)!.body as string) as { messages: Array<{ content: string }> };
    expect(body.messages[1]!.content).toMatch(/\n\nNotes:\nMy background: ten years of go$/);
  });
});
