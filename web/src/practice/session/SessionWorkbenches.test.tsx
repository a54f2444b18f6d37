// Questions answered in their workbenches inside a session, in a signed-in dashboard over the
// fake hosted backend: a coding interview whose graded SQL answer becomes its turn, reaches the
// interviewer's next message and keeps its grade in the assessment, while hints asked for the
// next question never count as a grade, its report rendering the submissions; a failed grade; a
// coding interview skipped through, whose report keeps Pass/Fail when opened from the results; a loop's SQL round in its fixed language
// through the same session to its completed round; a drawing checked with its picture, then a
// spoken question in the behavioural workbench, assessed together with the picture kept out of
// the stored result; and a streamed spoken question that keeps its workbench as it grows.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBackend } from '../../backend/testing/fakeBackend';
import { findHeading, renderPage, type RenderedPage } from '../../test/renderPage';
import type * as UI from '../../ui';
import type { CodeEditorProps } from '../../ui';
import type { CanvasElementLike } from '../design/canvasSummary';
import type { DesignCanvasHandle, DesignCanvasProps } from '../design/designCanvasTypes';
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

// The drawing canvas does not run in the DOM test environment: a stand-in holds the elements the
// test draws and exports three bytes as its picture.
const scene = vi.hoisted(() => ({
  elements: [] as CanvasElementLike[],
  initial: [] as (string | undefined)[],
  emit: null as null | ((elements: readonly CanvasElementLike[]) => void),
}));
vi.mock('../design/DesignCanvas', () => ({
  default: function FakeCanvas({ initialSceneJson, onReady, onElementsChange }: DesignCanvasProps) {
    useEffect(() => {
      scene.initial.push(initialSceneJson);
      scene.emit = onElementsChange;
      const handle: DesignCanvasHandle = {
        liveElements: () => scene.elements.filter((e) => !e.isDeleted),
        sceneJson: () => JSON.stringify({ elements: scene.elements }),
        exportPng: async () => new Blob([new Uint8Array([1, 2, 3])], { type: 'image/png' }),
        insertMermaid: async () => true,
      };
      onReady(handle);
      return () => onReady(null);
    }, []); // eslint-disable-line react-hooks/exhaustive-deps
    return <div data-testid="fake-canvas" />;
  },
}));

beforeEach(() => {
  scene.elements = [];
  scene.initial = [];
  scene.emit = null;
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
      reply(
        JSON.stringify({
          overallScore: 2,
          overallSummary: 'Good SQL, unfinished list code.',
          questions: [{ score: 1 }, { score: 3, modelAnswerHint: 'Three pointers.' }],
        }),
      ),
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
    expect(lastUser(asked)).toBe(
      `Candidate's answer:\n"""\n${answer}\n"""\n\nYou have roughly 3 questions left after this.\nAsk your next question only (or a brief thank-you if wrapping up). Do not critique this answer.`,
    );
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
    expect(result.turns[0]).toMatchObject({
      question: SQL_QUESTION,
      answer,
      coding: { language: 'sql', code: QUERY, stdout: GRID, stderr: '', timedOut: false, verdict: { score: 5, passed: true } },
    });
    expect(result.turns[1].coding).toEqual({ language: 'javascript', code: 'function solve(head) { return head; }', stdout: '', stderr: '' });
    const feedback = screen.getAllByTestId('question-feedback');
    expect(within(feedback[0]!).getByText('Pass')).toBeInTheDocument();
    expect(within(feedback[1]!).getByText('Fail')).toBeInTheDocument();
    // The submission is rendered: its code and run output as code blocks, no fences left as text.
    await waitFor(() => expect(within(feedback[0]!).getAllByText(/SELECT country, COUNT\(\*\) AS users/).length).toBeGreaterThan(0));
    expect(feedback[0]!.textContent).not.toContain('```');
    expect(within(feedback[0]!).getByRole('heading', { name: 'Run output' })).toBeInTheDocument();
    expect(feedback[1]!.textContent).toContain('Candidate submitted without running the code.');
    expect(feedback[1]!.querySelector('em')).toHaveTextContent('(Candidate submitted without running the code.)');
    for (const box of feedback) expect(box.querySelector('[data-model-answer]')).toHaveAttribute('data-category', 'coding');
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
  it('keeps Pass/Fail for a coding interview whose every answer was skipped, also when its report is opened again from the results', async () => {
    const page = await openPractice(() =>
      window.localStorage.setItem('interview_templates_v1', JSON.stringify([{ ...CODING_TEMPLATE, customQuestions: [JS_QUESTION] }])),
    );
    scriptChat(page.backend, [
      reply(
        JSON.stringify({ overallScore: 1, overallSummary: 'Nothing submitted.', questions: [{ score: 1, modelAnswer: '```javascript\nfunction reverse() {}\n```' }] }),
      ),
    ]);
    await startDrill(page);
    await waitFor(() => expect(screen.getByTestId('workbench-question')).toHaveTextContent(JS_QUESTION));
    await page.user.click(screen.getByRole('button', { name: 'Next' }));
    await findHeading('Assessment: Coding Drill');
    const shown = () => {
      const [box] = screen.getAllByTestId('question-feedback');
      return {
        verdict: within(box!).queryByText(/^(Pass|Fail)$/)?.textContent ?? null,
        layout: box!.querySelector('[data-model-answer]')?.getAttribute('data-category') ?? null,
      };
    };
    expect(shown()).toEqual({ verdict: 'Fail', layout: 'coding' });
    expect(screen.getByText('Pass/fail feedback on each solution, plus answers you can study.')).toBeInTheDocument();
    const [result] = JSON.parse(window.localStorage.getItem('interview_results_v1')!);
    expect(result.turns).toEqual([{ question: JS_QUESTION, answer: '(skipped)' }]);

    await page.user.click(screen.getByRole('button', { name: 'Choose another' }));
    await page.user.click(await screen.findByRole('tab', { name: 'Results' }));
    const card = await screen.findByRole('article', { name: 'Coding Drill' });
    expect(card).toHaveTextContent(/ · 1 questionView results$/);
    await page.user.click(within(card).getByRole('button', { name: 'View results' }));
    await findHeading('Assessment: Coding Drill');
    expect(shown()).toEqual({ verdict: 'Fail', layout: 'coding' });
    expect(screen.getByText('Pass/fail feedback on each solution, plus answers you can study.')).toBeInTheDocument();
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

// Two boxes labelled API and api with an arrow from one to the other.
const API_DRAWING: CanvasElementLike[] = [
  { id: 'r1', type: 'rectangle', x: 0, y: 0, width: 100, height: 50, boundElements: [{ type: 'text', id: 't1' }] },
  { id: 't1', type: 'text', text: 'API', containerId: 'r1', x: 10, y: 10, width: 30, height: 20 },
  { id: 'r2', type: 'rectangle', x: 300, y: 0, width: 100, height: 50, boundElements: [{ type: 'text', id: 't2' }] },
  { id: 't2', type: 'text', text: 'api', containerId: 'r2', x: 310, y: 10, width: 30, height: 20 },
  { id: 'a1', type: 'arrow', x: 100, y: 25, width: 200, height: 0, startBinding: { elementId: 'r1' }, endBinding: { elementId: 'r2' } },
];
const DESIGN_QUESTION = 'Design a URL shortener.';
const SPOKEN_QUESTION = 'Tell me about a time you disagreed with your manager.';
const DESIGN_VERDICT = {
  passed: false,
  score: 2,
  feedback: 'Add storage for the codes.',
  strengths: ['Clear entry point'],
  improvements: ['No datastore'],
  hints: ['Where do the codes live?'],
  hintDiagrams: ['flowchart LR\n  API --> KV'],
  modelAnswer: '### 1. Requirements & scale\n\nReads dominate writes.',
};

async function typeAnswer(page: RenderedPage, text: string) {
  await page.user.click(screen.getByRole('tab', { name: /Type/ }));
  const box = await waitFor(() => {
    const el = screen.getByTestId('answer-input').querySelector<HTMLElement>('.ProseMirror p');
    expect(el).not.toBeNull();
    return el!;
  });
  await page.user.click(box);
  await page.user.paste(text);
}

describe('design and spoken questions in their workbenches', () => {
  it('checks the drawing with its picture into the turn, answers the spoken question in the behavioural workbench, and keeps the picture out of the stored result', async () => {
    const template = {
      id: 'custom-4-ddddd',
      title: 'Design Drill',
      roleLevel: 'Senior Engineer',
      answerMode: 'system_design',
      customQuestions: [DESIGN_QUESTION, SPOKEN_QUESTION],
      customQuestionCategories: ['system_design', 'behavioral'],
    };
    const page = await openPractice(() => window.localStorage.setItem('interview_templates_v1', JSON.stringify([template])));
    scriptChat(page.backend, [
      reply(JSON.stringify(DESIGN_VERDICT)),
      reply(
        JSON.stringify({ overallScore: 5, overallSummary: 'Thin design, good story.', questions: [{ score: 5 }, { score: 4, modelAnswerHint: 'Name the outcome.' }] }),
      ),
    ]);
    const card = await screen.findByRole('article', { name: 'Design Drill' });
    await page.user.click(within(card).getByRole('button', { name: /Details/ }));
    await page.user.click(within(card).getByRole('button', { name: 'Start practice' }));

    // The design question opens the canvas; a drawing is the question's draft.
    await waitFor(() => expect(screen.getByTestId('design-question')).toHaveTextContent(DESIGN_QUESTION));
    await screen.findByTestId('fake-canvas');
    await waitFor(() => expect(scene.emit).not.toBeNull());
    scene.elements = API_DRAWING;
    act(() => scene.emit?.(API_DRAWING));
    expect(await screen.findByText('Saving…')).toBeInTheDocument();

    await page.user.click(screen.getByTestId('design-check'));
    expect(await screen.findByText('Add storage for the codes.')).toBeInTheDocument();
    expect(screen.getByTestId('design-check')).toHaveTextContent('Re-check');
    const grading = chatBodies(page)[0] as unknown as { messages: Array<{ content: string | Array<{ type: string; text?: string; image_url?: { url: string } }> }> };
    const parts = grading.messages.at(-1)!.content as Array<{ type: string; text?: string; image_url?: { url: string } }>;
    expect(parts.find((p) => p.type === 'text')!.text).toContain('DIAGRAM SHAPE INVENTORY:\n"""\nComponents:\n- API\n\nConnections:\n- API → api\n"""');
    expect(parts.find((p) => p.type === 'image_url')!.image_url!.url).toBe('data:image/png;base64,AQID');

    // The spoken question is answered in the behavioural workbench, its coach beside it.
    await page.user.click(screen.getByRole('button', { name: 'Next' }));
    await waitFor(() => expect(screen.getByTestId('behavioral-question')).toHaveTextContent(SPOKEN_QUESTION));
    expect(screen.getByRole('tab', { name: 'Coach' })).toBeInTheDocument();
    expect(screen.queryByTestId('fake-canvas')).toBeNull();
    await typeAnswer(page, 'I brought data to the disagreement.');

    // The drawing under review opens as it was checked, with its grade.
    await page.user.click(within(screen.getByRole('group', { name: 'Questions' })).getByRole('button', { name: '1' }));
    await waitFor(() => expect(scene.initial.at(-1)).toBe(JSON.stringify({ elements: API_DRAWING })));
    expect(screen.getByTestId('design-check')).toBeDisabled();
    await page.user.click(within(screen.getByRole('group', { name: 'Questions' })).getByRole('button', { name: '2' }));

    await page.user.click(screen.getByRole('button', { name: 'End & assess' }));
    await findHeading('Assessment: Design Drill');
    const transcript = lastUser(chatBodies(page)[1]);
    expect(transcript).toContain(
      `Q1: ${DESIGN_QUESTION}\nA1: ### System design diagram\n\nComponents:\n- API\n\nConnections:\n- API → api\n\n_(Diagram image attached.)_\n(Prior Check/Grade: 2/5 · fail · Add storage for the codes.)`,
    );
    expect(transcript).toContain(`Q2: ${SPOKEN_QUESTION}\nA2: I brought data to the disagreement.`);

    // The report shows the picture; the check's score holds whatever the model says.
    const [first] = screen.getAllByTestId('question-feedback');
    expect(within(first!).getByRole('img', { name: 'Your design' })).toHaveAttribute('src', 'data:image/png;base64,AQID');
    expect(within(first!).getByText('System design diagram submitted.')).toBeInTheDocument();
    const [result] = JSON.parse(window.localStorage.getItem('interview_results_v1')!);
    expect(result.assessment.questions.map((q: { score: number }) => q.score)).toEqual([2, 4]);
    expect(result.assessment.overallScore).toBe(3);
    expect(result.turns[0].design).toMatchObject({
      sceneJson: '',
      imageBase64: null,
      hasImage: true,
      elementSummary: 'Components:\n- API\n\nConnections:\n- API → api',
      verdict: { score: 2 },
    });
    expect(result.assessment.questions[0].designImageBase64).toBeNull();
    expect(result.turns[1]).toEqual({ question: SPOKEN_QUESTION, answer: 'I brought data to the disagreement.' });
    // Each model answer in its own layout: the design's, and the spoken answer's.
    const layouts = () => screen.getAllByTestId('question-feedback').map((box) => box.querySelector('[data-model-answer]')?.getAttribute('data-category') ?? null);
    await waitFor(() => expect(layouts()).toEqual(['system_design', 'behavioral']));
    expect(result.questionCategories).toEqual(['system_design', 'behavioral']);
  });

  it('leaves a drawing that had not settled when Next was pressed with its own question: the next design question opens on an empty canvas', async () => {
    const template = {
      id: 'custom-5-eeeee',
      title: 'Two Designs',
      answerMode: 'system_design',
      customQuestions: [DESIGN_QUESTION, 'Design a chat service.'],
      customQuestionCategories: ['system_design', 'system_design'],
    };
    const page = await openPractice(() => window.localStorage.setItem('interview_templates_v1', JSON.stringify([template])));
    const card = await screen.findByRole('article', { name: 'Two Designs' });
    await page.user.click(within(card).getByRole('button', { name: /Details/ }));
    await page.user.click(within(card).getByRole('button', { name: 'Start practice' }));
    await waitFor(() => expect(screen.getByTestId('design-question')).toHaveTextContent(DESIGN_QUESTION));
    await screen.findByTestId('fake-canvas');
    await waitFor(() => expect(scene.emit).not.toBeNull());
    scene.elements = API_DRAWING;
    act(() => scene.emit?.(API_DRAWING));
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    await waitFor(() => expect(screen.getByTestId('design-question')).toHaveTextContent('Design a chat service.'));
    await screen.findByTestId('fake-canvas');
    expect(scene.initial.at(-1)).toBeUndefined();
  });

  it('keeps the behavioural workbench of a question that is still streaming, and the answer begun in it', async () => {
    const page = await openPractice();
    const encoderStream = new TextEncoder();
    let controller!: ReadableStreamDefaultController<Uint8Array>;
    const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
    const push = (text: string) => controller.enqueue(encoderStream.encode(`data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\n`));
    scriptChat(page.backend, [new Response(body, { headers: { 'Content-Type': 'text/event-stream' } })]);
    await page.user.click(await screen.findByRole('tab', { name: 'Interview templates' }));
    const card = await screen.findByRole('article', { name: 'Engineering Manager' });
    await page.user.click(within(card).getByRole('button', { name: /Details/ }));
    await page.user.click(within(card).getByRole('button', { name: 'Start practice' }));
    await waitFor(() => expect(chatBodies(page)).toHaveLength(1));
    push('Welcome. ');
    await waitFor(() => expect(screen.getByTestId('behavioral-question')).toHaveTextContent('Welcome.'));
    await typeAnswer(page, 'Started early.');
    const box = screen.getByTestId('answer-input');

    push('Tell me about a team you grew.');
    controller.enqueue(encoderStream.encode('data: [DONE]\n\n'));
    controller.close();
    await waitFor(() => expect(screen.getByTestId('behavioral-question')).toHaveTextContent('Welcome. Tell me about a team you grew.'));
    // The same answer box, still in Type, with what was typed.
    expect(screen.getByTestId('answer-input')).toBe(box);
    expect(box).toHaveTextContent('Started early.');
    expect(screen.getByText('Draft saved in view')).toBeInTheDocument();
  });
});
