// Questions answered in their workbenches inside a session, in a signed-in dashboard over the
// fake hosted backend: a coding interview whose graded SQL answer becomes its turn, reaches the
// interviewer's next message and keeps its grade in the assessment, while hints asked for the
// next question never count as a grade; a failed grade; and a loop's SQL round in its fixed
// language through the same session to its completed round.
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBackend } from '../../backend/testing/fakeBackend';
import { findHeading, renderPage, type RenderedPage } from '../../test/renderPage';
import type * as UI from '../../ui';
import type { CodeEditorProps } from '../../ui';
import type { RunResult } from '../runners/types';
import { fakeSpeech } from '../speech/testing/fakeSpeech';
import { formatCodingAnswer } from '../workbench/answer';
import { defaultCodingStarter } from '../workbench/starter';

const runs = vi.hoisted(() => ({ calls: [] as { language: string; code: string }[], next: [] as RunResult[] }));

// Code runs in the runners' workers, which the DOM test environment has not: the runner answers
// with what the test queues.
vi.mock('../runners/runCode', () => ({
  runCode: async (language: string, code: string) => {
    runs.calls.push({ language, code });
    return runs.next.shift() ?? { ok: true, stdout: '', stderr: '', timedOut: false, durationMs: 1 };
  },
}));
vi.mock('../runners/runPython', () => ({ preloadPython: () => {} }));
vi.mock('../runners/runSql', () => ({ preloadSql: () => {} }));
// The editor as a text box named after its file.
vi.mock('../../ui', async (importOriginal) => ({
  ...(await importOriginal<typeof UI>()),
  CodeEditor: ({ value, onChange, readOnly, label }: CodeEditorProps) => (
    <textarea aria-label={label} value={value} readOnly={readOnly} onChange={(e) => onChange?.(e.target.value)} />
  ),
}));

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  runs.calls = [];
  runs.next = [];
});
afterEach(() => vi.restoreAllMocks());

const encoder = new TextEncoder();
function reply(text: string): Response {
  const body = encoder.encode(`data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\ndata: [DONE]\n\n`);
  return new Response(body, { headers: { 'Content-Type': 'text/event-stream' } });
}

function scriptChat(backend: FakeBackend, replies: Response[]) {
  backend.functions.set('chat', () => replies.shift() ?? new Response('no more replies', { status: 500 }));
}

type ChatBody = { messages: Array<{ role: string; content: string }> };
function chatBodies(page: RenderedPage): ChatBody[] {
  return page.backend.requests.filter((r) => r.path === '/functions/v1/chat').map((r) => JSON.parse(String(r.body)) as ChatBody);
}
const lastUser = (body: ChatBody | undefined) => body?.messages.at(-1)?.content ?? '';

async function openPractice(prepare?: () => void) {
  const page = await renderPage({
    path: '/interview-practice',
    signedInAs: 'ada@example.com',
    prepare: async () => {
      prepare?.();
      (await import('../speech/player')).setSpeechEnvironment(fakeSpeech().env);
    },
  });
  await findHeading('Interview Practice');
  return page;
}

const editor = () => screen.getByRole('textbox', { name: /^solution\.(js|py|sql)$/ }) as HTMLTextAreaElement;
const consoleText = () => screen.getByTestId('workbench-console').textContent;

const SQL_QUESTION = 'Write a query that returns the number of users in each country, largest first.';
const JS_QUESTION = 'Reverse a singly linked list in place.';
const QUERY = 'SELECT country, COUNT(*) AS users FROM users GROUP BY country ORDER BY users DESC;';
const GRID = 'country  users\n-------  -----\nUS       55\nGB       31\nDE       20\nCA       16\n(4 rows)';
const RUN: RunResult = { ok: true, stdout: GRID, stderr: '', timedOut: false, durationMs: 12 };
const GRADE = {
  passed: true,
  score: '4.6',
  feedback: 'Right grain: one row per country.',
  strengths: ['Deterministic ordering'],
  improvements: ['Break ties on country'],
  hints: ['Think about ties.'],
  modelAnswer: '```sql\nSELECT country, COUNT(*) FROM users GROUP BY country ORDER BY 2 DESC, country;\n```',
};

const CODING_TEMPLATE = { id: 'custom-3-ccccc', title: 'Coding Drill', roleLevel: 'Data Engineer', answerMode: 'coding', focusAreas: ['coding'] };

async function startDrill(page: RenderedPage) {
  const card = await screen.findByRole('article', { name: 'Coding Drill' });
  await page.user.click(within(card).getByRole('button', { name: /Details/ }));
  await page.user.click(within(card).getByRole('button', { name: 'Start practice' }));
}

describe('a coding interview in the code workbench', () => {
  it('grades the SQL answer into its turn and the interviewer’s next message; hints for the next question never count; the assessment keeps the grade', async () => {
    const page = await openPractice(() => window.localStorage.setItem('interview_templates_v1', JSON.stringify([CODING_TEMPLATE])));
    scriptChat(page.backend, [
      reply(SQL_QUESTION),
      reply(JSON.stringify(GRADE)),
      reply(JS_QUESTION),
      reply(JSON.stringify({ hints: ['Walk the list with two pointers.', 'Keep the previous node.'], modelAnswer: '```javascript\nfunction solve() {}\n```' })),
      reply(JSON.stringify({ overallScore: 2, overallSummary: 'Good SQL, unfinished list code.', questions: [{ score: 1 }, { score: 3, modelAnswerHint: 'Three pointers.' }] })),
    ]);
    await startDrill(page);

    // The question opens the workbench in SQL with its starter.
    await waitFor(() => expect(screen.getByTestId('workbench-question')).toHaveTextContent(SQL_QUESTION));
    expect(editor()).toHaveAccessibleName('solution.sql');
    expect(editor().value).toBe(defaultCodingStarter(SQL_QUESTION, 'sql'));
    expect(screen.getByText('Sample database (SQLite)')).toBeInTheDocument();

    fireEvent.change(editor(), { target: { value: QUERY } });
    expect(screen.getByText('Saving…')).toBeInTheDocument();
    runs.next.push(RUN);
    await page.user.click(screen.getByTestId('workbench-run'));
    await waitFor(() => expect(consoleText()).toBe(`ok · 12ms\n${GRID}`));
    expect(runs.calls).toEqual([{ language: 'sql', code: QUERY }]);

    await page.user.click(screen.getByTestId('workbench-grade'));
    expect(await screen.findByText('Passed: score 5/5. Nice work!')).toBeInTheDocument();
    expect(screen.getByRole('tab', { name: 'Feedback' })).toHaveAttribute('aria-selected', 'true');
    const grading = chatBodies(page)[1]!;
    expect(grading.messages[0]!.content).toMatch(/strict but fair data interviewer/);
    expect(lastUser(grading)).toContain(`LANGUAGE: sql\nCANDIDATE CODE:\n\`\`\`sql\n${QUERY}\n\`\`\``);
    expect(lastUser(grading)).toContain('LOCAL RUN:\n- ok: true\n- timedOut: false\n- durationMs: 12\n');

    // The graded answer goes on as the turn's answer, and the interviewer reads it.
    const answer = formatCodingAnswer({ language: 'sql', code: QUERY, run: RUN });
    await page.user.click(screen.getByRole('button', { name: 'Next' }));
    await waitFor(() => expect(screen.getByTestId('workbench-question')).toHaveTextContent(JS_QUESTION));
    const asked = chatBodies(page)[2]!;
    expect(lastUser(asked)).toBe(`Candidate's answer:\n"""\n${answer}\n"""\n\nYou have roughly 3 questions left after this.\nAsk your next question only (or a brief thank-you if wrapping up). Do not critique this answer.`);
    expect(asked.messages.filter((m) => m.role === 'assistant').map((m) => m.content)).toEqual([SQL_QUESTION]);
    // The next question leaves SQL for the language it asks for.
    expect(editor()).toHaveAccessibleName('solution.js');

    // Hints without a grade: shown on the tips, never a grade of the question.
    await page.user.click(screen.getByRole('tab', { name: 'Tips & solution' }));
    await page.user.click(screen.getByRole('button', { name: 'Get hints' }));
    expect(await screen.findByText('Step 1 of 2')).toBeInTheDocument();
    expect(screen.queryByRole('tab', { name: 'Feedback' })).toBeNull();
    fireEvent.change(editor(), { target: { value: 'function solve(head) { return head; }' } });

    // The answered question under review: its code as it was graded, read-only, with its grade.
    await page.user.click(within(screen.getByRole('group', { name: 'Questions' })).getByRole('button', { name: '1' }));
    expect(screen.getByText('Reviewing')).toBeInTheDocument();
    expect(editor().value).toBe(QUERY);
    expect(editor()).toHaveAttribute('readonly');
    await page.user.click(screen.getByRole('tab', { name: 'Feedback' }));
    expect(screen.getByText('Right grain: one row per country.')).toBeInTheDocument();
    // Back on the newest question its draft is restored.
    await page.user.click(within(screen.getByRole('group', { name: 'Questions' })).getByRole('button', { name: '2' }));
    expect(editor().value).toBe('function solve(head) { return head; }');

    await page.user.click(screen.getByRole('button', { name: 'End & assess' }));
    await findHeading('Assessment: Coding Drill');
    expect(screen.getByText('Pass/fail feedback on each solution, plus answers you can study.')).toBeInTheDocument();

    const transcript = lastUser(chatBodies(page)[4]);
    expect(transcript).toContain(`Q1: ${SQL_QUESTION}\nA1: ${answer}\n(Prior Check/Grade: 5/5 · pass · Right grain: one row per country.)`);
    const second = transcript.slice(transcript.indexOf('Q2: '));
    expect(second).toContain('```javascript\nfunction solve(head) { return head; }\n```\n\n_(Candidate submitted without running the code.)_');
    expect(second).not.toContain('Prior Check/Grade');

    // The grade decides the first question's score whatever the model says, and the mean the overall.
    const [result] = JSON.parse(window.localStorage.getItem('interview_results_v1')!);
    expect(result.assessment.questions.map((q: { score: number }) => q.score)).toEqual([5, 3]);
    expect(result.assessment.overallScore).toBe(4);
    expect(result.turns[0]).toMatchObject({ question: SQL_QUESTION, answer, coding: { language: 'sql', code: QUERY, stdout: GRID, stderr: '', timedOut: false, verdict: { score: 5, passed: true } } });
    expect(result.turns[1].coding).toEqual({ language: 'javascript', code: 'function solve(head) { return head; }', stdout: '', stderr: '' });
    const feedback = screen.getAllByTestId('question-feedback');
    expect(within(feedback[0]!).getByText('Pass')).toBeInTheDocument();
    expect(within(feedback[1]!).getByText('Fail')).toBeInTheDocument();
    await waitFor(() => {
      const rows = page.sql.db.prepare("SELECT content FROM messages WHERE id LIKE '%-a-1'").all() as Array<{ content: string }>;
      expect(rows.map((r) => r.content)).toEqual([answer]);
    });
  });

  it('keeps the code on screen when grading or hints fail, says so, and grades it again', async () => {
    const page = await openPractice(() => window.localStorage.setItem('interview_templates_v1', JSON.stringify([CODING_TEMPLATE])));
    const down = () => new Response('provider down', { status: 500 });
    scriptChat(page.backend, [reply(SQL_QUESTION), down(), down(), reply(JSON.stringify({ ...GRADE, passed: false, score: 2 }))]);
    await startDrill(page);
    await waitFor(() => expect(screen.getByTestId('workbench-question')).toHaveTextContent(SQL_QUESTION));
    fireEvent.change(editor(), { target: { value: QUERY } });
    await page.user.click(screen.getByTestId('workbench-grade'));
    expect(await screen.findByText('Something went wrong')).toBeInTheDocument();
    expect(screen.getByText('Failed to grade your solution.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Retry' })).toBeNull();
    expect(editor().value).toBe(QUERY);
    expect(screen.getByTestId('workbench-grade')).toBeEnabled();
    await page.user.click(screen.getByRole('tab', { name: 'Tips & solution' }));
    await page.user.click(screen.getByRole('button', { name: 'Get hints' }));
    expect(await screen.findByText('Couldn’t fetch hints')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Get hints' })).toBeEnabled();

    await page.user.click(screen.getByTestId('workbench-grade'));
    expect(await screen.findByText('Needs work')).toBeInTheDocument();
    expect(screen.queryByText('Something went wrong')).toBeNull();
    // Without a run the grader is told so.
    expect(lastUser(chatBodies(page)[3])).toContain('LOCAL RUN: (not run)');
  });
});

describe("a loop's SQL round", () => {
  it('opens every question in SQL, grades it and completes the round with the assessment', async () => {
    const page = await openPractice(() => window.localStorage.setItem('tv:loop-intro-dismissed', '1'));
    await page.user.click(screen.getByRole('tab', { name: 'Full loop' }));
    await page.user.click(await screen.findByRole('button', { name: 'Start a loop' }));
    await page.user.click(screen.getByTestId('blueprint-loop-data-analyst'));
    for (const box of screen.getAllByRole('checkbox')) {
      if (box.closest('label')!.querySelector('strong')!.textContent !== 'SQL & data manipulation') await page.user.click(box);
    }
    await page.user.click(screen.getByRole('button', { name: 'Start this loop' }));
    await page.user.click(within(await screen.findByTestId('round-sql_data')).getByRole('button', { name: 'Start round' }));

    await waitFor(() => expect(screen.getByTestId('workbench-question')).toHaveTextContent(/^Using the orders table, write a query/));
    expect(editor()).toHaveAccessibleName('solution.sql');
    expect(screen.getByRole('combobox', { name: 'Language' })).toBeDisabled();
    expect(chatBodies(page)).toEqual([]);

    scriptChat(page.backend, [reply(JSON.stringify(GRADE)), reply(JSON.stringify({ overallScore: 3, overallSummary: 'Solid on grain.', questions: [{ score: 2 }] }))]);
    fireEvent.change(editor(), { target: { value: QUERY } });
    runs.next.push(RUN);
    await page.user.click(screen.getByTestId('workbench-run'));
    await waitFor(() => expect(consoleText()).toMatch(/^ok · 12ms\n/));
    await page.user.click(screen.getByTestId('workbench-grade'));
    expect(await screen.findByText('Passed: score 5/5. Nice work!')).toBeInTheDocument();

    await page.user.click(screen.getByRole('button', { name: 'End & assess' }));
    await findHeading('Assessment: Data / Product Analyst · SQL & data manipulation');
    await page.user.click(screen.getByRole('button', { name: 'Choose another' }));
    await waitFor(() => expect(within(screen.getByTestId('round-sql_data')).getByTestId('round-status')).toHaveTextContent('Done'));
    const stage = JSON.parse(window.localStorage.getItem('interview_loops_v1')!)[0].stages[0];
    expect(stage).toMatchObject({ stageId: 'sql_data', status: 'completed', score: 5, answered: 1 });
  });
});
