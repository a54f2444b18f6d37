// The "Full loop" tab in a signed-in dashboard over the fake hosted backend: a loop chosen and cut
// to the rounds wanted, a round sat in the room and left on its clock, a round that runs out of
// time, the committee's offline call, a graded round with its report, and the introduction.
import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBackend } from '../../backend/testing/fakeBackend';
import { findHeading, renderPage, type RenderedPage } from '../../test/renderPage';
import { fakeSpeech } from '../speech/testing/fakeSpeech';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const encoder = new TextEncoder();
function answer(text: string): Response {
  const body = encoder.encode(`data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\ndata: [DONE]\n\n`);
  return new Response(body, { headers: { 'Content-Type': 'text/event-stream' } });
}

function scriptChat(backend: FakeBackend, replies: Response[]) {
  backend.functions.set('chat', () => replies.shift() ?? new Response('no more replies', { status: 500 }));
}

const realNow = Date.now.bind(Date);
// Moves the page's clock forward (the timers keep ticking in real time).
function jumpClock(ms: number) {
  vi.spyOn(Date, 'now').mockImplementation(() => realNow() + ms);
}

async function openLoops(dismissIntro = true, runs?: unknown[]): Promise<RenderedPage> {
  const page = await renderPage({
    path: '/interview-practice',
    signedInAs: 'ada@example.com',
    prepare: async () => {
      if (dismissIntro) window.localStorage.setItem('tv:loop-intro-dismissed', '1');
      if (runs) window.localStorage.setItem('interview_loops_v1', JSON.stringify(runs));
      (await import('../speech/player')).setSpeechEnvironment(fakeSpeech().env);
    },
  });
  await findHeading('Interview Practice');
  await page.user.click(screen.getByRole('tab', { name: 'Full loop' }));
  return page;
}

// A new senior loop with only the given rounds.
async function newLoop(page: RenderedPage, keep: string[]) {
  await page.user.click(await screen.findByRole('button', { name: 'Start a loop' }));
  await page.user.click(screen.getByTestId('blueprint-loop-swe-senior'));
  expect(screen.getByText('9 of 9 rounds · 6h 30m')).toBeInTheDocument();
  for (const box of screen.getAllByRole('checkbox')) {
    const title = box.closest('label')!.querySelector('strong')!.textContent!;
    if (!keep.includes(title)) await page.user.click(box);
  }
  await page.user.click(screen.getByRole('button', { name: 'Start this loop' }));
}

const round = (id: string) => screen.getByTestId(`round-${id}`);
const status = (id: string) => within(round(id)).getByTestId('round-status').textContent;

describe('a loop', () => {
  it('is cut to the rounds wanted, sat on a clock that keeps running outside the room, runs out of time, and ends in an offline call', async () => {
    const page = await openLoops();
    expect(screen.getByText('No loops yet')).toBeInTheDocument();
    await page.user.click(screen.getByRole('button', { name: 'Start a loop' }));
    expect(screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent)).toEqual([
      'Engineering',
      'Data & analytics',
      'Product management',
      'Finance',
      'Leadership & executive',
    ]);
    await page.user.click(screen.getByTestId('blueprint-loop-swe-senior'));
    expect(screen.getByText(/^Modeled on: .+\. Representative of how these loops are run, not any one company's process\.$/)).toBeInTheDocument();
    for (const box of screen.getAllByRole('checkbox')) await page.user.click(box);
    expect(screen.getByText('0 of 9 rounds · 0m')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Start this loop' })).toBeDisabled();
    await page.user.click(screen.getByRole('checkbox', { name: /Team matching/ }));
    expect(screen.getByText('1 of 9 rounds · 30m')).toBeInTheDocument();
    await page.user.click(screen.getByRole('button', { name: 'Start this loop' }));

    await findHeading('Senior Software Engineer');
    expect(screen.getByText('0 of 1 rounds done')).toBeInTheDocument();
    expect(status('team_matching')).toBe('Not started');
    await page.user.click(within(round('team_matching')).getByRole('button', { name: 'Start round' }));

    // In the room: the tabs give way, the banner names the round, the first seed is asked as is.
    const banner = await screen.findByTestId('loop-round-banner');
    expect(within(banner).getByText('Round 1 · Team matching')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('tab', { name: 'Full loop' })).toBeNull());
    await waitFor(() => expect(screen.getByTestId('behavioral-question')).toHaveTextContent('What kind of work energises you most, and what drains you?'));
    expect(screen.getByTestId('time-left').textContent).toMatch(/^(30:00|29:5\d) left$/);

    await page.user.click(within(banner).getByRole('button', { name: 'Back to the loop' }));
    expect(await screen.findByRole('tab', { name: 'Full loop' })).toBeInTheDocument();
    expect(status('team_matching')).toMatch(/^(30:00|29:5\d) left$/);
    expect(within(round('team_matching')).getByRole('button', { name: 'Back in the room' })).toBeInTheDocument();

    // Half an hour later the round is over; the run is finished and the committee has no model.
    scriptChat(page.backend, [answer('I cannot decide.')]);
    jumpClock(31 * 60_000);
    await waitFor(() => expect(status('team_matching')).toBe('Out of time'), { timeout: 4000 });
    expect(within(round('team_matching')).getByText('The clock ran out on this round; it counts as no signal. Retake it to clear that.')).toBeInTheDocument();
    const verdict = await screen.findByTestId('loop-verdict', {}, { timeout: 4000 });
    expect(within(verdict).getByText('Offline debrief')).toBeInTheDocument();
    expect(within(verdict).getByText('No hire on this loop')).toBeInTheDocument();
    expect(within(verdict).getByText('Ran out of time, no signal from this round.')).toBeInTheDocument();
    const stored = JSON.parse(window.localStorage.getItem('interview_loops_v1')!);
    expect(stored[0]).toMatchObject({
      verdict: { decision: 'no_hire', offline: true },
      stages: [{ stageId: 'team_matching', status: 'cancelled', cancelReason: 'time' }],
    });
    // The round counts as done, but as one that was not sat, on the board and on the run's card.
    expect(screen.getByText('1 of 1 rounds done, 1 cancelled')).toBeInTheDocument();
    await page.user.click(screen.getByRole('button', { name: 'All loops' }));
    expect(within(await screen.findByTestId('loop-run')).getByText(/^1\/1 rounds, 1 cancelled · 30m$/)).toBeInTheDocument();
    await page.user.click(screen.getByRole('button', { name: 'See the decision' }));
    await findHeading('Senior Software Engineer');

    // A retake clears the call.
    await page.user.click(within(round('team_matching')).getByRole('button', { name: 'Retake' }));
    expect(status('team_matching')).toBe('Not started');
    expect(screen.queryByTestId('loop-verdict')).toBeNull();
    await page.user.click(screen.getByRole('button', { name: 'All loops' }));
    const card = await screen.findByTestId('loop-run');
    expect(within(card).getByText(/^0\/1 rounds · 30m$/)).toBeInTheDocument();
    expect(within(card).getByRole('button', { name: 'Continue' })).toBeInTheDocument();
  });

  it('completes a round with its graded assessment and opens its report from the board', async () => {
    const page = await openLoops();
    await newLoop(page, ['Team matching', 'Hiring manager']);
    await page.user.click(within(await waitFor(() => round('team_matching'))).getByRole('button', { name: 'Start round' }));
    await waitFor(() => expect(screen.getByTestId('behavioral-question')).toHaveTextContent('What kind of work energises you most'));

    scriptChat(page.backend, [answer(JSON.stringify({ overallScore: 4, overallSummary: 'Warm and specific.', questions: [] }))]);
    await page.user.click(screen.getByRole('tab', { name: /Type/ }));
    const editor = await waitFor(() => {
      const el = screen.getByTestId('answer-input').querySelector<HTMLElement>('.ProseMirror p');
      expect(el).not.toBeNull();
      return el!;
    });
    await page.user.click(editor);
    await page.user.paste('Shipping things people use.');
    await page.user.click(screen.getByRole('button', { name: 'End & assess' }));
    await findHeading('Assessment: Senior Software Engineer · Team matching');

    await page.user.click(screen.getByRole('button', { name: 'Choose another' }));
    await waitFor(() => expect(status('team_matching')).toBe('Done'));
    expect(within(round('team_matching')).getByTestId('score-badge')).toHaveTextContent('4/5');
    expect(screen.getByText('Avg 4.0/5')).toBeInTheDocument();
    expect(screen.getByText('1 of 2 rounds done')).toBeInTheDocument();
    const stage = JSON.parse(window.localStorage.getItem('interview_loops_v1')!)[0].stages.find((s: { stageId: string }) => s.stageId === 'team_matching');
    expect(stage).toMatchObject({
      status: 'completed',
      score: 4,
      summary: 'Warm and specific.',
      answered: 1,
      ranOutOfTime: false,
      resultId: expect.stringMatching(/^result_/),
    });

    // The report opens from the board and leads back to it.
    await page.user.click(within(round('team_matching')).getByRole('button', { name: 'Report' }));
    await findHeading('Assessment: Senior Software Engineer · Team matching');
    await page.user.click(screen.getByRole('button', { name: 'Choose another' }));
    await waitFor(() => expect(status('team_matching')).toBe('Done'));
  });

  it('gives a finished run its call when its board opens, once', async () => {
    const finished = {
      id: 'loop_1_abcdef',
      blueprintId: 'loop-pm',
      title: 'Product Manager',
      level: 'PM / Associate PM',
      roleLevel: 'Product Manager',
      createdAt: 1,
      updatedAt: 2,
      askedQuestions: [],
      stages: [
        { stageId: 'product_sense', status: 'completed', score: 5, summary: 'Sharp.' },
        { stageId: 'analytical', status: 'completed', score: 4, summary: 'Solid.' },
      ],
    };
    const page = await openLoops(true, [finished]);
    const card = await screen.findByTestId('loop-run');
    expect(within(card).getByText(/^2\/2 rounds · 1h 30m$/)).toBeInTheDocument();
    scriptChat(page.backend, [
      answer(
        JSON.stringify({
          decision: 'hire',
          level: 'Senior PM',
          headline: 'Hire, one level up.',
          summary: 'Product sense decided it.',
          stages: [],
          strengths: ['Sharp framing'],
          gaps: [],
          nextSteps: [],
        }),
      ),
    ]);
    await page.user.click(within(card).getByRole('button', { name: 'See the decision' }));
    const verdict = await screen.findByTestId('loop-verdict', {}, { timeout: 4000 });
    expect(within(verdict).getByText('Hire, one level up.')).toBeInTheDocument();
    expect(within(verdict).getByText('Senior PM')).toBeInTheDocument();
    expect(within(verdict).queryByText('Offline debrief')).toBeNull();
    expect(page.backend.requests.filter((r) => r.path === '/functions/v1/chat')).toHaveLength(1);
    expect(JSON.parse(window.localStorage.getItem('interview_loops_v1')!)[0].verdict).toMatchObject({ decision: 'hire', headline: 'Hire, one level up.' });
  });

  it('shows the introduction until it is dismissed, and "How it works" brings it back at the first step', async () => {
    const page = await openLoops(false);
    const intro = screen.getByTestId('loop-intro');
    expect(within(intro).getByText('Pick the role')).toBeInTheDocument();
    await page.user.click(within(intro).getByRole('button', { name: 'Sit each round' }));
    expect(within(intro).getByText('Step 3')).toBeInTheDocument();
    // A step chosen by hand stops the automatic advance.
    expect(within(intro).queryByTestId('loop-intro-progress')).toBeNull();
    await page.user.click(within(intro).getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByTestId('loop-intro')).toBeNull();
    expect(window.localStorage.getItem('tv:loop-intro-dismissed')).toBe('1');
    await page.user.click(screen.getByRole('button', { name: 'How it works' }));
    expect(within(screen.getByTestId('loop-intro')).getByText('Pick the role')).toBeInTheDocument();
    expect(within(screen.getByTestId('loop-intro')).getByTestId('loop-intro-progress')).toBeInTheDocument();
    expect(window.localStorage.getItem('tv:loop-intro-dismissed')).toBeNull();
  });
});
