// @vitest-environment jsdom
// A timed session (a loop round): the time-left badge, and a round whose time runs out before any
// answer ends with a timed-out completion and no saved result.
import { render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { openPracticePage, type PracticePage } from '../testing/practicePage';
import { fakeSpeech } from '../speech/testing/fakeSpeech';
import type * as Session from './PracticeSession';

const pages: PracticePage[] = [];
afterEach(async () => {
  for (const p of pages.splice(0)) {
    await p.settled();
    p.close();
  }
  vi.restoreAllMocks();
});

async function mount(deadlineAt: number) {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  const page = await openPracticePage();
  pages.push(page);
  page.api.handle('plugin:posthog|capture', () => null);
  (await import('../speech/player')).setSpeechEnvironment(fakeSpeech().env);
  const { AppProvider } = await import('../../shell/app/AppProvider');
  const { TooltipProvider } = await import('../../ui');
  const { PracticeSession } = (await import('./PracticeSession')) as typeof Session;
  const { normalizeTemplate } = await import('../templates/templates');
  const completions: Session.SessionCompletion[] = [];
  const onExit = vi.fn();
  const template = normalizeTemplate({ id: 'loop-round-1', title: 'Screen', customQuestions: ['Walk me through your resume.', 'Why us?'] });
  const Wrap = ({ children }: { children: ReactNode }) => (
    <AppProvider>
      <TooltipProvider>{children}</TooltipProvider>
    </AppProvider>
  );
  render(<PracticeSession template={template} deadlineAt={deadlineAt} onExit={onExit} onRestart={() => {}} onCompleted={(c) => completions.push(c)} />, {
    wrapper: Wrap,
  });
  return { page, completions, onExit };
}

describe('the time box', () => {
  it('shows the time left as m:ss, in the destructive tone at 5 minutes or less', async () => {
    await mount(Date.now() + 4 * 60_000 + 30_500);
    const badge = await screen.findByTestId('time-left');
    expect(badge.textContent).toMatch(/^4:[0-3]\d left$/);
    expect(badge).toHaveAttribute('data-tone', 'destructive');
  });

  it('closes a round whose time ran out before any answer with a timed-out completion and no result', async () => {
    const { page, completions, onExit } = await mount(Date.now() + 1200);
    await waitFor(() => expect(screen.getByTestId('behavioral-question')).toHaveTextContent('Walk me through your resume.'));
    await waitFor(() => expect(onExit).toHaveBeenCalledTimes(1), { timeout: 4000 });
    expect(completions).toEqual([{ assessment: null, turns: [], timedOut: true }]);
    expect(page.device.storage.getItem('interview_results_v1')).toBeNull();
  });
});
