import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderPage, type RenderedPage } from '../test/renderPage';

const NEW_USER = { label: 'dashboard', path: '/chats', signedInAs: 'ana@example.com', onboarded: false } as const;

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'debug').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

function personas(page: RenderedPage) {
  return page.sql.db.prepare('SELECT id, name FROM system_prompts WHERE deleted_at IS NULL').all() as Array<{ id: number; name: string }>;
}

function step() {
  return screen.getByTestId('onboarding').getAttribute('data-step');
}

describe('onboarding', () => {
  it('walks a new user from welcome to the dashboard with a profile, a persona and a privacy choice', async () => {
    const protectedCalls: boolean[] = [];
    const page = await renderPage({
      ...NEW_USER,
      commands: { set_window_content_protected: ({ protected: on }) => (protectedCalls.push(on), null) },
    });
    const { user } = page;
    await screen.findByTestId('onboarding');
    expect(screen.getByText('Welcome · about a minute')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: "Let's set you up" }));

    // Profile, through the guided questions.
    expect(step()).toBe('profile');
    expect(screen.getByText('Recommended first')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Build my profile with AI' }));
    const builder = await screen.findByTestId('profile-builder');
    await user.type(within(builder).getByLabelText('What should the assistant call you?'), 'Ana');
    await user.type(within(builder).getByLabelText('Your role or title'), 'Data Scientist');
    await user.type(within(builder).getByLabelText('Company, team, or school'), 'Acme');
    await user.click(within(builder).getByRole('button', { name: 'Skip to review' }));
    expect(within(builder).getByLabelText('Your profile')).toHaveValue("I'm Ana a Data Scientist at Acme.");
    await user.click(within(builder).getByRole('button', { name: 'Save profile' }));
    expect(await screen.findByText('Profile ready')).toBeInTheDocument();
    expect(localStorage.getItem('user_profile')).toBe("I'm Ana a Data Scientist at Acme.");
    expect(JSON.parse(localStorage.getItem('user_profile_structured')!)).toMatchObject({ name: 'Ana', role: 'Data Scientist', company: 'Acme' });
    expect(screen.getByRole('button', { name: 'Edit my profile' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Continue' }));

    // Persona: the default is marked until another is chosen.
    expect(step()).toBe('persona');
    const choices = screen.getByRole('radiogroup', { name: 'Persona' });
    expect(within(choices).getAllByRole('radio')).toHaveLength(33);
    const meeting = within(choices).getByRole('radio', { name: /Meeting Assistant/ });
    expect(meeting).toHaveTextContent('Default');
    await user.click(within(choices).getByRole('radio', { name: /Coding Interview Coach/ }));
    expect(within(choices).getByRole('radio', { name: /Coding Interview Coach/ })).toHaveAttribute('aria-checked', 'true');
    await user.click(meeting);
    expect(meeting).not.toHaveTextContent('Default');
    await user.click(within(choices).getByRole('radio', { name: /Coding Interview Coach/ }));
    expect(meeting).toHaveTextContent('Default');
    await user.click(screen.getByRole('button', { name: 'Continue' }));

    // Privacy, switched at once.
    expect(step()).toBe('privacy');
    const privacy = screen.getByRole('radiogroup', { name: 'Privacy' });
    expect(within(privacy).getByRole('radio', { name: /Visible/ })).toHaveAttribute('aria-checked', 'true');
    // On Linux the mode keeps the window out of Tavelin's own screenshots only, and says so.
    await user.click(within(privacy).getByRole('radio', { name: /Out of Tavelin's screenshots/ }));
    await waitFor(() => expect(protectedCalls).toContain(true));
    expect(JSON.parse(localStorage.getItem('customizable')!).privacyMode).toEqual({ isEnabled: true });
    expect(within(privacy).getByRole('radio', { name: /Out of Tavelin's screenshots/ })).toHaveAttribute('aria-checked', 'true');
    await user.click(screen.getByRole('button', { name: 'What this means during a call' }));
    const stepText = screen.getByTestId('onboarding').textContent ?? '';
    expect(stepText).not.toMatch(/(leave it out|kept out of screen shares|hidden from shares)/i);
    expect(stepText).toContain('Screen sharing and recording programs can still see it');
    expect(stepText).toContain('a screen share or a recording still shows it');
    await user.click(screen.getByRole('button', { name: 'Continue' }));

    // The tour: five slides, dots to jump, then the dashboard.
    expect(step()).toBe('tour');
    expect(screen.getByText('Your live interview coach')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /Slide 5/ }));
    expect(screen.getByText('Tuned to your scenario')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Get started' }));

    expect(await screen.findByTestId('dashboard-frame')).toBeInTheDocument();
    expect(personas(page).map((p) => p.name)).toEqual(['Coding Interview Coach']);
    expect(localStorage.getItem('selected_system_prompt_id')).toBe(String(personas(page)[0]!.id));
    expect(localStorage.getItem('system_prompt')).toMatch(/^You are my coding interview copilot in real time\./);
    expect(localStorage.getItem('onboarding_complete_v1')).toBe('1');
    await waitFor(() => expect(page.backend.calls('/rest/v1/rpc/set_my_onboarding')).toHaveLength(1));
    expect(JSON.parse(page.backend.calls('/rest/v1/rpc/set_my_onboarding')[0]!.body as string)).toEqual({ p_complete: true });
  });

  it('goes back step by step', async () => {
    const { user } = await renderPage(NEW_USER);
    await screen.findByTestId('onboarding');
    await user.click(screen.getByRole('button', { name: "Let's set you up" }));
    await user.click(screen.getByRole('button', { name: 'Skip' }));
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    expect(step()).toBe('tour');
    await user.click(screen.getByRole('button', { name: 'Next' }));
    await user.click(screen.getByRole('button', { name: 'Back' }));
    await user.click(screen.getByRole('button', { name: 'Back' }));
    expect(step()).toBe('privacy');
    for (const expected of ['persona', 'profile', 'welcome']) {
      await user.click(screen.getByRole('button', { name: 'Back' }));
      expect(step()).toBe(expected);
    }
  });

  it('skips to the defaults: the default profile text and the meeting assistant', async () => {
    const page = await renderPage(NEW_USER);
    await screen.findByTestId('onboarding');
    await page.user.click(screen.getByRole('button', { name: 'Skip, use defaults' }));
    expect(await screen.findByTestId('dashboard-frame')).toBeInTheDocument();
    expect(personas(page).map((p) => p.name)).toEqual(['Meeting Assistant']);
    expect(localStorage.getItem('user_profile')).toMatch(/^I use Tavelin to take notes and get live coaching/);
  });

  it('opens "How it works" on the dashboard home for a user who has not seen it, and records it seen and onboarding done when it closes', async () => {
    const page = await renderPage({
      label: 'dashboard',
      path: '/dashboard',
      signedInAs: 'ana@example.com',
      prepare: () => localStorage.removeItem('tv:how-it-works-seen-v2'),
    });
    const tour = await screen.findByTestId('showcase-tour');
    expect(within(tour).getByText('Your live interview coach')).toBeInTheDocument();
    await page.user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByTestId('showcase-tour')).toBeNull());
    expect(localStorage.getItem('tv:how-it-works-seen-v2')).toBe('1');
    await waitFor(() => expect(page.backend.calls('/rest/v1/rpc/set_my_onboarding')).toHaveLength(1));
  });
});
