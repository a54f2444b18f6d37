// @vitest-environment jsdom
// The recap's toolbar: the view switch, how fresh the review is, and what "Regenerate" and the
// kind menu ask for (the review's own kind, or the one chosen).
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ScorecardToolbar, type ScorecardToolbarProps } from './ScorecardToolbar';
import type { Scorecard } from './types';

const REVIEW: Scorecard = {
  kind: 'meeting',
  headline: 'March launch',
  summary: '',
  keyPoints: [],
  decisions: [],
  actionItems: [],
  openQuestions: [],
  topics: [],
  moments: [],
};

function toolbar(props: Partial<ScorecardToolbarProps> = {}) {
  const calls = { onGenerate: vi.fn(), onViewChange: vi.fn() };
  const user = userEvent.setup();
  const view = render(
    <ScorecardToolbar
      view="scorecard"
      messageCount={12}
      scorecard={REVIEW}
      stale={false}
      generatedAt={Date.now() - 3 * 60_000}
      kind="meeting"
      generating={false}
      {...calls}
      {...props}
    />,
  );
  return { ...calls, user, view };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('the recap toolbar', () => {
  it("regenerates as the review's kind, or as the kind picked from the menu", async () => {
    const { onGenerate, user } = toolbar({ kind: 'interview' });
    await user.click(screen.getByRole('button', { name: 'Regenerate' }));
    expect(onGenerate).toHaveBeenLastCalledWith('interview');
    await user.click(screen.getByRole('button', { name: /^Interview/ }));
    await user.click(await screen.findByRole('menuitem', { name: 'Meeting: summary & key points' }));
    expect(onGenerate).toHaveBeenLastCalledWith('meeting');
    expect(onGenerate).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['a fresh review', { stale: false }, 'Reviewed 3 minutes ago'],
    ['a conversation changed since', { stale: true }, 'Conversation changed since this review'],
  ])('says how fresh %s is', (_case, props, text) => {
    toolbar(props);
    expect(screen.getByTestId('scorecard-freshness')).toHaveTextContent(text);
  });

  it('keeps "Reviewed …" current while the page stays open', () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'Date'] });
    toolbar({ generatedAt: Date.now() });
    const freshness = screen.getByTestId('scorecard-freshness');
    expect(freshness).toHaveTextContent('Reviewed a few seconds ago');
    act(() => vi.advanceTimersByTime(3 * 60_000));
    expect(freshness).toHaveTextContent('Reviewed 3 minutes ago');
    act(() => vi.advanceTimersByTime(2 * 60 * 60_000));
    expect(freshness).toHaveTextContent('Reviewed 2 hours ago');
  });

  it('offers nothing to copy before a review and nothing to press while one is built', () => {
    const { view } = toolbar({ scorecard: null, generating: true });
    expect(screen.queryByTestId('scorecard-freshness')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Copy scorecard' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Regenerate' })).toBeDisabled();
    view.rerender(
      <ScorecardToolbar
        view="scorecard"
        messageCount={12}
        scorecard={REVIEW}
        stale={false}
        generatedAt={1}
        kind="meeting"
        generating
        onGenerate={() => {}}
        onViewChange={() => {}}
      />,
    );
    expect(screen.getByRole('button', { name: 'Copy scorecard' })).toBeDisabled();
  });

  it("switches to the transcript, which has none of the review's actions", async () => {
    const { onViewChange, user, view } = toolbar();
    const views = within(screen.getByRole('group', { name: 'Recap view' }));
    expect(views.getByRole('button', { name: 'Transcript 12' })).toHaveAttribute('aria-pressed', 'false');
    await user.click(views.getByRole('button', { name: 'Transcript 12' }));
    expect(onViewChange).toHaveBeenCalledWith('transcript');
    view.rerender(
      <ScorecardToolbar
        view="transcript"
        messageCount={12}
        scorecard={REVIEW}
        stale={false}
        generatedAt={1}
        kind="meeting"
        generating={false}
        onGenerate={() => {}}
        onViewChange={() => {}}
      />,
    );
    expect(screen.queryByRole('button', { name: 'Regenerate' })).toBeNull();
  });
});
