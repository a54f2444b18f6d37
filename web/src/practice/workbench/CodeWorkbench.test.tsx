import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type * as UI from '../../ui';
import type { CodeEditorProps } from '../../ui';
import type { RunResult } from '../runners/types';
import type { CodingAnswer } from './answer';
import { CodeWorkbench } from './CodeWorkbench';
import { defaultCodingStarter } from './starter';
import type { WorkbenchFeedback } from './verdict';

const runs = vi.hoisted(() => ({ calls: [] as { language: string; code: string }[], next: null as null | (() => Promise<RunResult>) }));
const preloads = vi.hoisted(() => ({ python: 0, sql: 0 }));

vi.mock('../runners/runCode', () => ({
  runCode: (language: string, code: string) => {
    runs.calls.push({ language, code });
    return runs.next ? runs.next() : Promise.resolve({ ok: true, stdout: '', stderr: '', timedOut: false, durationMs: 1 });
  },
}));
vi.mock('../runners/runPython', () => ({ preloadPython: () => void (preloads.python += 1) }));
// The editor as a text box that keeps what the workbench relies on: changes, ⌘/Ctrl+Enter, and
// insertion at the cursor.
vi.mock('../../ui', async (importOriginal) => ({
  ...(await importOriginal<typeof UI>()),
  CodeEditor: ({ value, onChange, onRun, controlRef, readOnly, label }: CodeEditorProps) => (
    <textarea
      aria-label={label}
      value={value}
      readOnly={readOnly}
      ref={(el) => {
        if (controlRef) {
          controlRef.current = el ? { insert: (text: string) => onChange?.(el.value.slice(0, el.selectionStart) + text + el.value.slice(el.selectionEnd)) } : null;
        }
      }}
      onChange={(e) => onChange?.(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) onRun?.();
      }}
    />
  ),
}));
vi.mock('../runners/runSql', () => ({ preloadSql: () => void (preloads.sql += 1) }));

const SQL_QUESTION = 'Write a query that returns the top three customers by revenue in each country.';
const JS_QUESTION = 'Reverse a singly linked list in place.';

const verdict = (over: Partial<WorkbenchFeedback> = {}): WorkbenchFeedback => ({
  passed: true,
  score: 5,
  feedback: 'Right grain, ties handled.',
  strengths: ['Clear CTE'],
  improvements: ['Name the window'],
  hints: [],
  modelAnswer: '',
  ...over,
});

const editor = () => screen.getByRole('textbox', { name: /^solution\.(js|py|sql)$/ }) as HTMLTextAreaElement;

beforeEach(() => {
  runs.calls = [];
  runs.next = null;
  preloads.python = 0;
  preloads.sql = 0;
});

describe('the code workbench', () => {
  it('a SQL question opens solution.sql with its starter, the sample database and the engine loading', () => {
    render(<CodeWorkbench question={SQL_QUESTION} onSubmit={() => {}} />);
    expect(editor()).toHaveAccessibleName('solution.sql');
    expect(editor().value).toBe(defaultCodingStarter(SQL_QUESTION, 'sql'));
    expect(screen.getByText('Sample database (SQLite)')).toBeInTheDocument();
    expect(screen.getByText('plans(name, monthly_price)')).toBeInTheDocument();
    expect(screen.getByTestId('workbench-console')).toHaveTextContent('Your result set appears here after you Run the query.');
    expect(preloads.sql).toBeGreaterThan(0);
    expect(preloads.python).toBe(0);
  });

  it('Run shows the status, the output and the errors; drafts carry the code and the last run', async () => {
    const drafts: (CodingAnswer | null)[] = [];
    render(<CodeWorkbench question={JS_QUESTION} onSubmit={() => {}} onDraft={(d) => drafts.push(d)} />);
    expect(screen.getByTestId('workbench-console')).toHaveTextContent('Output appears here after you click Run.');
    fireEvent.change(editor(), { target: { value: 'console.log(1); console.error("boom")' } });
    expect(drafts.at(-1)).toEqual({ language: 'javascript', code: 'console.log(1); console.error("boom")', run: null });

    const result: RunResult = { ok: false, stdout: '1', stderr: 'boom', timedOut: false, durationMs: 7 };
    runs.next = async () => result;
    fireEvent.keyDown(editor(), { key: 'Enter', ctrlKey: true });
    await waitFor(() => expect(screen.getByTestId('workbench-console').textContent).toBe('error · 7ms\n1\n--- stderr ---\nboom'));
    expect(runs.calls).toEqual([{ language: 'javascript', code: 'console.log(1); console.error("boom")' }]);
    expect(drafts.at(-1)).toEqual({ language: 'javascript', code: 'console.log(1); console.error("boom")', run: result });

    // Back to the starter: no draft.
    fireEvent.click(screen.getByRole('button', { name: /Reset/ }));
    expect(drafts.at(-1)).toBeNull();
    expect(screen.getByTestId('workbench-console')).toHaveTextContent('Output appears here after you click Run.');
  });

  it('a timed-out run says so, and a runner that throws shows the banner', async () => {
    render(<CodeWorkbench question={JS_QUESTION} onSubmit={() => {}} />);
    runs.next = async () => ({ ok: false, stdout: '', stderr: 'Timed out after 4000ms (infinite loop or too slow).', timedOut: true, durationMs: 4001 });
    fireEvent.click(screen.getByTestId('workbench-run'));
    await waitFor(() => expect(screen.getByTestId('workbench-console').textContent).toMatch(/^timed out\n--- stderr ---\nTimed out after 4000ms/));
    runs.next = () => Promise.reject(new Error('no worker'));
    fireEvent.click(screen.getByTestId('workbench-run'));
    expect(await screen.findByText('Couldn’t run code')).toBeInTheDocument();
  });

  it('Grade hands over the code, language and run; a passing grade opens the feedback', async () => {
    const submitted: CodingAnswer[] = [];
    const { rerender } = render(<CodeWorkbench question={SQL_QUESTION} onSubmit={(a) => submitted.push(a)} />);
    fireEvent.click(screen.getByTestId('workbench-grade'));
    expect(submitted).toEqual([{ language: 'sql', code: defaultCodingStarter(SQL_QUESTION, 'sql'), run: null }]);

    rerender(<CodeWorkbench question={SQL_QUESTION} onSubmit={(a) => submitted.push(a)} feedback={verdict()} />);
    expect(await screen.findByText('Passed: score 5/5. Nice work!')).toBeInTheDocument();
    expect(screen.getByRole('tab', { name: 'Feedback' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('Pass')).toBeInTheDocument();
    expect(screen.getByText('What you did well')).toBeInTheDocument();
    expect(screen.getByText('Stretch improvements')).toBeInTheDocument();
    expect(screen.getByTestId('workbench-grade')).toHaveTextContent('Re-grade');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByText('Passed: score 5/5. Nice work!')).toBeNull();

    rerender(<CodeWorkbench question={SQL_QUESTION} onSubmit={() => {}} feedback={verdict({ passed: false, score: 2 })} />);
    expect(await screen.findByText('Needs work')).toBeInTheDocument();
    expect(screen.getByText('Why not 5/5: work on these')).toBeInTheDocument();
  });

  it('Grade is refused while busy, disabled or empty, and the editor is read-only then', () => {
    const { rerender } = render(<CodeWorkbench question={JS_QUESTION} onSubmit={() => {}} busy />);
    expect(screen.getByTestId('workbench-grade')).toBeDisabled();
    expect(editor()).toHaveAttribute('readonly');
    rerender(<CodeWorkbench question={JS_QUESTION} onSubmit={() => {}} />);
    fireEvent.change(editor(), { target: { value: '   ' } });
    expect(screen.getByTestId('workbench-grade')).toBeDisabled();
  });

  it('hints come one step at a time; a hint’s code and the model answer go into the editor', async () => {
    let requested: [string, string] | null = null;
    const hints = verdict({
      tipsOnly: true,
      passed: false,
      score: 0,
      hints: ['Think about the grain.', 'Rank within each country:\n```\nRANK() OVER (PARTITION BY country)\n```'],
      modelAnswer: 'Use a CTE.\n\n```sql\nSELECT 1;\n```',
    });
    const { rerender } = render(<CodeWorkbench question={SQL_QUESTION} onSubmit={() => {}} onRequestHints={(code, language) => (requested = [code, language])} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Tips & solution' }));
    fireEvent.click(screen.getByRole('button', { name: 'Get hints' }));
    expect(requested).toEqual([defaultCodingStarter(SQL_QUESTION, 'sql'), 'sql']);

    rerender(<CodeWorkbench question={SQL_QUESTION} onSubmit={() => {}} onRequestHints={() => {}} feedback={hints} />);
    expect(await screen.findByText('Step 1 of 2')).toBeInTheDocument();
    expect(screen.queryByRole('tab', { name: 'Feedback' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Step 2 of 2' }));
    expect(screen.getByRole('heading', { name: 'Step 2 of 2' })).toBeInTheDocument();

    fireEvent.change(editor(), { target: { value: '' } });
    act(() => screen.getAllByRole('button', { name: 'Insert into editor' })[0]?.click());
    expect(editor().value).toBe('RANK() OVER (PARTITION BY country)');

    fireEvent.click(screen.getByRole('button', { name: 'Show answer' }));
    fireEvent.change(editor(), { target: { value: '' } });
    act(() => screen.getAllByRole('button', { name: 'Insert into editor' })[1]?.click());
    expect(editor().value).toBe('SELECT 1;');
  });

  it('changing the language starts that language afresh; a new question brings SQL in and out', async () => {
    const { rerender } = render(<CodeWorkbench question={JS_QUESTION} onSubmit={() => {}} />);
    runs.next = async () => ({ ok: true, stdout: 'x', stderr: '', timedOut: false, durationMs: 3 });
    fireEvent.click(screen.getByTestId('workbench-run'));
    await waitFor(() => expect(screen.getByTestId('workbench-console')).toHaveTextContent('ok · 3ms'));
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'python' } });
    expect(editor()).toHaveAccessibleName('solution.py');
    expect(editor().value).toBe(defaultCodingStarter(JS_QUESTION, 'python'));
    expect(screen.getByTestId('workbench-console')).toHaveTextContent('Output appears here after you click Run.');
    expect(preloads.python).toBeGreaterThan(0);

    // Python is kept for a question that does not ask for SQL…
    rerender(<CodeWorkbench question="Merge two sorted arrays." onSubmit={() => {}} />);
    expect(editor()).toHaveAccessibleName('solution.py');
    // …and gives way to SQL for one that does, which gives way again after it.
    rerender(<CodeWorkbench question={SQL_QUESTION} onSubmit={() => {}} />);
    expect(editor()).toHaveAccessibleName('solution.sql');
    rerender(<CodeWorkbench question="Merge two sorted arrays." onSubmit={() => {}} />);
    expect(editor()).toHaveAccessibleName('solution.js');
  });

  it('a loop round’s language holds whatever the question says', () => {
    render(<CodeWorkbench question={SQL_QUESTION} roundLanguage="python" onSubmit={() => {}} />);
    expect(editor()).toHaveAccessibleName('solution.py');
    expect(screen.getByRole('combobox')).toBeDisabled();
  });
});
