import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HowItWorksTour } from './HowItWorksTour';
import { persistOnboarding } from './onboarding';
import { SpotlightTour } from './SpotlightTour';
import type { SpotlightStep } from './spotlight';

vi.mock('./onboarding', () => ({ persistOnboarding: vi.fn(async () => {}) }));

beforeEach(() => {
  localStorage.clear();
  vi.mocked(persistOnboarding).mockClear();
});
afterEach(() => {
  document.querySelectorAll('[data-tour]').forEach((el) => el.remove());
});

const STEPS: SpotlightStep[] = [
  { title: 'Intro', body: 'Where things are.' },
  { selector: '[data-tour="here"]', title: 'Here', bullets: ['One.', 'Two.'] },
  { selector: '[data-tour="missing"]', title: 'Missing' },
];

describe('the spotlight tour', () => {
  it('rings a target that is there and centres the bubble of one that is not', async () => {
    const user = userEvent.setup();
    const target = document.createElement('button');
    target.dataset.tour = 'here';
    target.scrollIntoView = vi.fn();
    document.body.appendChild(target);
    const onClose = vi.fn();
    render(<SpotlightTour open steps={STEPS} onClose={onClose} />);

    expect(screen.getByTestId('spotlight-bubble')).toHaveAttribute('data-centred', 'true');
    expect(screen.getByText('Step 1 of 3')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Back' })).toBeDisabled();
    expect(screen.queryByTestId('spotlight-ring')).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Next' }));
    expect(screen.getByTestId('spotlight-ring')).toBeInTheDocument();
    expect(screen.getByTestId('spotlight-bubble')).not.toHaveAttribute('data-centred');
    expect(target.scrollIntoView).toHaveBeenCalledWith({ block: 'center', inline: 'center' });
    expect(screen.getByText('Two.')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Next' }));
    expect(screen.getByText('Step 3 of 3')).toBeInTheDocument();
    expect(screen.queryByTestId('spotlight-ring')).toBeNull();
    expect(screen.getByTestId('spotlight-bubble')).toHaveAttribute('data-centred', 'true');
    await user.click(screen.getByRole('button', { name: 'Got it' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes from its close button', async () => {
    const onClose = vi.fn();
    render(<SpotlightTour open steps={STEPS} onClose={onClose} />);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Close tour' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('"How it works"', () => {
  it.each([
    ['Escape', async (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Escape}')],
    ['the close button', async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole('button', { name: 'Close' }))],
    ['a click on the backdrop', async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByTestId('showcase-tour').previousElementSibling!)],
  ])('opens the first time and, closed with %s, is seen and records onboarding done', async (_case, close) => {
    const user = userEvent.setup();
    const { unmount } = render(<HowItWorksTour />);
    expect(screen.getByTestId('showcase-tour')).toBeInTheDocument();
    await close(user);
    expect(screen.queryByTestId('showcase-tour')).toBeNull();
    expect(localStorage.getItem('tv:how-it-works-seen-v2')).toBe('1');
    expect(persistOnboarding).toHaveBeenCalledWith(true);
    unmount();
    render(<HowItWorksTour />);
    expect(screen.queryByTestId('showcase-tour')).toBeNull();
  });

  it('leads from its last slide to the spotlight tour', async () => {
    const user = userEvent.setup();
    render(<HowItWorksTour />);
    for (let i = 0; i < 5; i++) await user.click(screen.getByRole('button', { name: 'Next' }));
    expect(screen.getByText('Real questions, top companies')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Show me around' }));
    expect(screen.queryByTestId('showcase-tour')).toBeNull();
    expect(localStorage.getItem('tv:how-it-works-seen-v2')).toBe('1');
    expect(await screen.findByText("Let's find these in the app")).toBeInTheDocument();
    expect(screen.getByText('Step 1 of 5')).toBeInTheDocument();
  });
});
