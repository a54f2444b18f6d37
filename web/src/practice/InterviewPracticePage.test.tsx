// The practice page in a signed-in dashboard over the fake hosted backend: a session from start
// to report (prepared questions spoken without a model call, typed answers, "End & assess"), the
// interviewer's timers, the saved result and its conversation, and the results list.
import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBackend } from '../backend/testing/fakeBackend';
import { findHeading, renderPage, type RenderedPage } from '../test/renderPage';
import { fakeSpeech, type FakeSpeech } from './speech/testing/fakeSpeech';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const encoder = new TextEncoder();
const sse = (text: string) => encoder.encode(`data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\n`);

// A streamed chat answer the test feeds piece by piece.
function liveAnswer() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
  return {
    response: new Response(body, { headers: { 'Content-Type': 'text/event-stream' } }),
    push: (text: string) => controller.enqueue(sse(text)),
    end: () => {
      controller.enqueue(encoder.encode('data: [DONE]\n\n'));
      controller.close();
    },
  };
}

function answerAll(text: string) {
  const a = liveAnswer();
  a.push(text);
  a.end();
  return a.response;
}

// The chat function answers with the next of `replies` (a Response, or a function making one).
function scriptChat(backend: FakeBackend, replies: Array<Response | ((signal?: AbortSignal) => Response | Promise<Response>)>) {
  backend.functions.set('chat', (_request, _user, signal) => {
    const next = replies.shift();
    if (!next) return new Response('no more replies', { status: 500 });
    return typeof next === 'function' ? next(signal) : next;
  });
}

function chatBodies(page: RenderedPage): Array<{ messages: Array<{ role: string; content: string }> }> {
  return page.backend.requests.filter((r) => r.path === '/functions/v1/chat').map((r) => JSON.parse(String(r.body)));
}

const OWN = {
  id: 'custom-1-aaaaa',
  title: 'Backend Loop',
  roleLevel: 'Backend Engineer',
  customQuestions: ['First prepared question?', 'Second prepared question?', 'Third prepared question?'],
};

let fake: FakeSpeech;

async function openPractice(options: { templates?: unknown[]; timers?: { slowFirstPieceMs: number; silenceWatchdogMs: number } } = {}) {
  const page = await renderPage({
    path: '/interview-practice',
    signedInAs: 'ada@example.com',
    prepare: async () => {
      if (options.templates) window.localStorage.setItem('interview_templates_v1', JSON.stringify(options.templates));
      fake = fakeSpeech();
      (await import('./speech/player')).setSpeechEnvironment(fake.env);
      if (options.timers) Object.assign((await import('./session/sessionLogic')).SESSION_TIMERS, options.timers);
    },
  });
  await findHeading('Interview Practice');
  return page;
}

async function startTemplate(page: RenderedPage, title: string) {
  const card = await screen.findByRole('article', { name: title });
  await page.user.click(within(card).getByRole('button', { name: /Details/ }));
  await page.user.click(within(card).getByRole('button', { name: 'Start practice' }));
}

async function question(text: string) {
  await waitFor(() => expect(screen.getByTestId('behavioral-question')).toHaveTextContent(text), { timeout: 8000 });
}

async function typeAnswer(page: RenderedPage, text: string) {
  await page.user.click(screen.getByRole('tab', { name: /Type/ }));
  const editor = await waitFor(() => {
    const el = screen.getByTestId('answer-input').querySelector<HTMLElement>('.ProseMirror p');
    expect(el).not.toBeNull();
    return el!;
  });
  // One paste: jsdom's selection does not follow the editor's redraws between typed keys.
  await page.user.click(editor);
  await page.user.paste(text);
}

describe('a practice session', () => {
  it('speaks prepared questions without asking the model, keeps the typed draft at "End & assess", and saves the result and the conversation', async () => {
    const page = await openPractice({ templates: [OWN] });
    await startTemplate(page, 'Backend Loop');
    await question('First prepared question?');
    await waitFor(() => expect(fake.requests.map((r) => r.text)).toEqual(['First prepared question?']));
    expect(fake.requests[0]!.voice).toBe('nova');
    expect(chatBodies(page)).toEqual([]);

    await typeAnswer(page, 'Built the billing API.');
    await page.user.click(screen.getByRole('button', { name: 'Next' }));
    await question('Second prepared question?');
    expect(chatBodies(page)).toEqual([]);

    scriptChat(page.backend, [
      answerAll(
        JSON.stringify({
          overallScore: 4,
          overallSummary: 'Clear and specific.',
          strengths: ['Concrete'],
          questions: [{ score: 4, modelAnswerHint: 'Numbers.' }, { score: 3 }],
        }),
      ),
    ]);
    await typeAnswer(page, 'Scaled it to 10x.');
    await page.user.click(screen.getByRole('button', { name: 'End & assess' }));
    await findHeading('Assessment: Backend Loop');

    const [grading] = chatBodies(page);
    const user = grading!.messages.at(-1)!.content;
    expect(user).toContain('Q1: First prepared question?\nA1: Built the billing API.\n  Q2: Second prepared question?\nA2: Scaled it to 10x.');
    expect(screen.getByText('Clear and specific.')).toBeInTheDocument();
    expect(screen.getAllByTestId('question-feedback')).toHaveLength(2);

    const results = JSON.parse(window.localStorage.getItem('interview_results_v1')!);
    expect(results).toHaveLength(1);
    expect(results[0]).toMatchObject({
      templateId: 'custom-1-aaaaa',
      templateTitle: 'Backend Loop',
      turns: [{ answer: 'Built the billing API.' }, { answer: 'Scaled it to 10x.' }],
    });
    await waitFor(() => {
      const rows = page.sql.db.prepare("SELECT id, title FROM conversations WHERE title LIKE 'Interview Practice:%'").all() as Array<{ id: string; title: string }>;
      expect(rows).toEqual([{ id: expect.stringMatching(/^interview-[0-9a-z]+-[0-9a-z]{5}$/), title: 'Interview Practice: Backend Loop' }]);
    });
    const messages = page.sql.db.prepare('SELECT id, content FROM messages ORDER BY timestamp').all() as Array<{ id: string; content: string }>;
    expect(messages.map((m) => m.id.replace(/^interview-[^-]+-[^-]+/, ''))).toEqual(['-q-0', '-a-1', '-q-2', '-a-3', '-assessment']);

    // The result under "Results", opened again.
    await page.user.click(screen.getByRole('button', { name: 'Choose another' }));
    await page.user.click(screen.getByRole('tab', { name: 'Results' }));
    const card = await screen.findByRole('article', { name: 'Backend Loop' });
    expect(within(card).getByText(/2 questions/)).toBeInTheDocument();
    await page.user.click(within(card).getByRole('button', { name: 'View results' }));
    await findHeading('Assessment: Backend Loop');
  });

  it('waits for a question that is still streaming past the watchdog, skips an empty answer, and retries a silent interviewer', async () => {
    const page = await openPractice({ timers: { slowFirstPieceMs: 60, silenceWatchdogMs: 100 } });
    const first = liveAnswer();
    const retried = { signal: undefined as AbortSignal | undefined };
    scriptChat(page.backend, [
      first.response,
      // The second question never comes: the request is given up when its time runs out.
      (signal) =>
        new Promise<Response>((_resolve, reject) => {
          retried.signal = signal;
          signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        }),
      () => answerAll('What did you learn?'),
    ]);
    await page.user.click(await screen.findByRole('tab', { name: 'Interview templates' }));
    await startTemplate(page, 'Engineering Manager');
    await waitFor(() => expect(chatBodies(page)).toHaveLength(1));
    first.push('Welcome. ');
    await question('Welcome.');
    // Well past both timers the question is still coming: no error.
    await new Promise((r) => setTimeout(r, 250));
    expect(screen.queryByText('Something went wrong')).toBeNull();
    first.push('Tell me about a team you grew.');
    first.end();
    await question('Welcome. Tell me about a team you grew.');
    expect(chatBodies(page)[0]!.messages.at(-1)!.content).toBe(
      'Begin the interview for the "Engineering Manager" role. Give a brief one-line welcome, then ask your first question. Focus areas: leadership, people management, prioritization, conflict resolution, delivery & execution.',
    );
    await waitFor(() => expect(screen.getByRole('button', { name: 'Next' })).toBeEnabled());

    await page.user.click(screen.getByRole('button', { name: 'Next' }));
    expect(await screen.findByText('The interviewer is taking too long to respond. Check your connection and try again.')).toBeInTheDocument();
    expect(retried.signal?.aborted).toBe(true);
    const second = chatBodies(page)[1]!;
    expect(second.messages.at(-1)!.content).toContain('Candidate\'s answer:\n"""\n(skipped)\n"""\n\nYou have roughly 3 questions left after this.');
    expect(second.messages.filter((m) => m.role === 'assistant').map((m) => m.content)).toEqual(['Welcome. Tell me about a team you grew.']);

    await page.user.click(screen.getByRole('button', { name: 'Retry' }));
    await question('What did you learn?');
    expect(chatBodies(page)[2]!.messages.at(-1)!.content).toBe(second.messages.at(-1)!.content);
    expect(screen.queryByText('Something went wrong')).toBeNull();
  });

  it('exits at once from "End & assess" with nothing answered, and mutes the interviewer', async () => {
    const page = await openPractice({ templates: [OWN] });
    await startTemplate(page, 'Backend Loop');
    await question('First prepared question?');
    await page.user.click(screen.getByRole('button', { name: 'Mute interviewer' }));
    expect(screen.getByRole('button', { name: 'Unmute interviewer' })).toBeInTheDocument();
    await page.user.click(screen.getByRole('button', { name: 'Next' }));
    await question('Second prepared question?');
    // Muted: the second question was not spoken.
    expect(fake.requests.map((r) => r.text)).toEqual(['First prepared question?']);
    await page.user.click(screen.getByRole('button', { name: 'Prev' }));
    expect(screen.getByText('Reviewing')).toBeInTheDocument();
    await question('First prepared question?');
    await page.user.click(screen.getByRole('button', { name: 'Exit' }));
    expect(await screen.findByRole('tab', { name: 'Practice' })).toHaveAttribute('aria-selected', 'true');
    expect(window.localStorage.getItem('interview_results_v1')).toBeNull();
  });

  it('lists saved results by page, searches them, and deletes a selection after the confirmation', async () => {
    const result = (i: number, title: string) => ({
      id: `result_r_${i}`,
      templateId: 'builtin-cto',
      templateTitle: title,
      createdAt: Date.UTC(2025, 0, 1) + i * 60_000,
      assessment: {
        overallScore: (i % 5) + 1,
        overallSummary: i === 3 ? 'Talked about Kafka.' : 'Fine.',
        strengths: [],
        improvements: [],
        recommendations: [],
        questions: [],
      },
      turns: [],
    });
    const page = await openPractice();
    window.localStorage.setItem('interview_results_v1', JSON.stringify(Array.from({ length: 11 }, (_, i) => result(i, i < 10 ? `Round ${i}` : 'Odd one'))));
    await page.user.click(screen.getByRole('tab', { name: 'Results' }));
    expect(await screen.findAllByTestId('result-card')).toHaveLength(9);
    // Newest first; the score badges take the tone of their score.
    expect(screen.getAllByTestId('result-card')[0]).toHaveAccessibleName('Odd one');
    const badges = screen.getAllByTestId('score-badge').map((b) => [b.textContent, b.getAttribute('data-tone')]);
    expect(badges.slice(0, 3)).toEqual([
      ['1/5', 'destructive'],
      ['5/5', 'primary'],
      ['4/5', 'primary'],
    ]);
    await page.user.click(within(screen.getByRole('navigation', { name: 'Pages' })).getByRole('button', { name: '2' }));
    expect(screen.getAllByTestId('result-card')).toHaveLength(2);
    // A new search starts on the first page again.
    await page.user.type(screen.getByRole('searchbox', { name: 'Search results' }), 'kafka');
    expect(screen.getAllByTestId('result-card').map((c) => c.getAttribute('aria-label'))).toEqual(['Round 3']);
    await page.user.clear(screen.getByRole('searchbox', { name: 'Search results' }));
    await page.user.type(screen.getByRole('searchbox', { name: 'Search results' }), 'round');
    await page.user.click(screen.getByRole('button', { name: 'Select all' }));
    await page.user.click(screen.getByRole('button', { name: 'Delete 10' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveTextContent('Delete 10 results?');
    await page.user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await page.user.clear(screen.getByRole('searchbox', { name: 'Search results' }));
    expect(screen.getAllByTestId('result-card').map((c) => c.getAttribute('aria-label'))).toEqual(['Odd one']);
    expect(JSON.parse(window.localStorage.getItem('interview_results_v1')!).map((r: { id: string }) => r.id)).toEqual(['result_r_10']);
  });
});
