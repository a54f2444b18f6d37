import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type * as UI from '../ui';
import type { CodeEditorProps } from '../ui';
import { editorHeight } from './cell';
import { LessonCodeCell } from './LessonCodeCell';
import type { CodeBlock } from './pipeline/types';
import { NO_RUNNER_MESSAGE, provideCodeRunner, type RunResult } from './runner';

// The editor as a text box that keeps what the cell relies on: its value and changes, its size
// and language, and ⌘/Ctrl+Enter. The real editor runs in the end-to-end test.
vi.mock('../ui', async (importOriginal) => ({
  ...(await importOriginal<typeof UI>()),
  CodeEditor: ({ value, onChange, onRun, label, language, height }: CodeEditorProps) => (
    <textarea
      aria-label={label}
      data-language={language}
      style={{ height }}
      value={value}
      onChange={(e) => onChange?.(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) onRun?.();
      }}
    />
  ),
}));

const CELL: CodeBlock = {
  type: 'code',
  lang: 'javascript',
  run: true,
  code: 'console.log(1)',
  output: '1',
  alts: [
    { lang: 'python', code: 'print(2)', output: '2' },
    { lang: 'sql', code: 'SELECT 3;' },
  ],
};

const result = (r: Partial<RunResult>): RunResult => ({ ok: true, stdout: '', stderr: '', timedOut: false, durationMs: 12, ...r });

afterEach(() => provideCodeRunner(null));

const editor = () => screen.getByRole('textbox') as HTMLTextAreaElement;
const output = () => screen.getByTestId('run-output').textContent;
const panelTitle = () => screen.getByText(/^(Output|Result)/).textContent;

describe('LessonCodeCell', () => {
  it('sizes the editor to the code within 120 to 520 px', () => {
    expect(editorHeight('a')).toBe(120);
    expect(editorHeight('a\nb\nc\nd\ne')).toBe(124);
    expect(editorHeight(Array(40).fill('x').join('\n'))).toBe(520);
    render(<LessonCodeCell block={{ ...CELL, code: 'a\nb\nc\nd\ne\nf' }} />);
    expect(editor()).toHaveStyle({ height: '144px' });
    expect(editor()).toHaveAttribute('data-language', 'javascript');
    // The height follows the edit.
    fireEvent.change(editor(), { target: { value: 'one line' } });
    expect(editor()).toHaveStyle({ height: '120px' });
  });

  it('has the runtimes of its languages loading once it is shown (JavaScript needs none)', () => {
    const preload = vi.fn();
    provideCodeRunner(async () => result({}), preload);
    const { rerender } = render(<LessonCodeCell block={CELL} />);
    expect(preload.mock.calls).toEqual([['python'], ['sql']]);
    // Not again for the same cell, whatever it shows.
    fireEvent.click(screen.getByRole('tab', { name: 'Python' }));
    rerender(<LessonCodeCell block={CELL} />);
    expect(preload).toHaveBeenCalledTimes(2);
    // Without a runner nothing is loaded.
    provideCodeRunner(null, preload);
    render(<LessonCodeCell block={{ ...CELL, lang: 'python', alts: [] }} />);
    expect(preload).toHaveBeenCalledTimes(2);
  });

  it('shows the expected output until a run, then the run with its badge', async () => {
    const runner = vi.fn(async () => result({ stdout: '1', durationMs: 8.4 }));
    provideCodeRunner(runner);
    render(<LessonCodeCell block={CELL} />);
    expect(panelTitle()).toBe('Output · expected');
    expect(output()).toBe('1');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Run' })));
    expect(runner).toHaveBeenCalledWith('javascript', 'console.log(1)');
    expect(panelTitle()).toBe('Output');
    expect(screen.getByTestId('run-badge')).toHaveTextContent('ok · 8ms');
  });

  it('runs the edited code of the active tab with Ctrl+Enter, keeps edits per language, and resets', async () => {
    const runner = vi.fn(async (_lang: string, code: string) => result({ stdout: code === 'SELECT 4;' ? 'n\n-\n4\n(1 row)' : '' }));
    provideCodeRunner(runner);
    render(<LessonCodeCell block={CELL} />);
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['JavaScript', 'Python', 'SQL (SQLite)']);
    fireEvent.click(screen.getByRole('tab', { name: 'SQL (SQLite)' }));
    expect(editor().value).toBe('SELECT 3;');
    expect(panelTitle()).toBe('Result');
    expect(output()).toBe('Press Run. ⌘/Ctrl+Enter works too.');
    fireEvent.change(editor(), { target: { value: 'SELECT 4;' } });
    expect(screen.getByText('edited')).toBeInTheDocument();
    await act(async () => fireEvent.keyDown(editor(), { key: 'Enter', ctrlKey: true }));
    expect(runner).toHaveBeenLastCalledWith('sql', 'SELECT 4;');
    expect(output()).toBe('n\n-\n4\n(1 row)');
    // Another tab has its own code; coming back finds the edit and the result.
    fireEvent.click(screen.getByRole('tab', { name: 'Python' }));
    expect(editor().value).toBe('print(2)');
    expect(screen.queryByText('edited')).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: 'SQL (SQLite)' }));
    expect(editor().value).toBe('SELECT 4;');
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect(editor().value).toBe('SELECT 3;');
    expect(screen.queryByText('edited')).toBeNull();
    expect(output()).toBe('Press Run. ⌘/Ctrl+Enter works too.');
  });

  it.each([
    ['an error with output', result({ ok: false, stdout: 'a', stderr: 'boom', durationMs: 30 }), 'a\n--- stderr ---\nboom', 'error · 30ms'],
    ['a run with no output', result({ stdout: '' }), '(no output)', 'ok · 12ms'],
    // Python ends each printed line; the panel shows it as the expected output is written.
    ['Python output with its line ends', result({ stdout: '1\n2\n', stderr: '' }), '1\n2', 'ok · 12ms'],
    [
      'an exception after output',
      result({ ok: false, stdout: 'a\n', stderr: 'Traceback\nValueError: x\n' }),
      'a\n--- stderr ---\nTraceback\nValueError: x',
      'error · 12ms',
    ],
    [
      'a time-out',
      result({ ok: false, stderr: 'Timed out after 4000ms (infinite loop or too slow).', timedOut: true, durationMs: 4001 }),
      '(no output)\n--- stderr ---\nTimed out after 4000ms (infinite loop or too slow).',
      'timed out',
    ],
  ])('shows %s', async (_case, run, text, badge) => {
    provideCodeRunner(async () => run);
    render(<LessonCodeCell block={CELL} />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Run' })));
    expect(output()).toBe(text);
    expect(screen.getByTestId('run-badge')).toHaveTextContent(badge);
  });

  it('shows "Running…" while the runner works', async () => {
    let finish!: (r: RunResult) => void;
    provideCodeRunner(() => new Promise((resolve) => (finish = resolve)));
    render(<LessonCodeCell block={CELL} />);
    fireEvent.click(screen.getByRole('button', { name: 'Run' }));
    expect(screen.getByRole('button', { name: 'Running…' })).toBeDisabled();
    await act(async () => finish(result({ stdout: 'done' })));
    expect(screen.getByRole('button', { name: 'Run' })).toBeEnabled();
  });

  it('shows a runner failure, or a missing runner, as error output', async () => {
    render(<LessonCodeCell block={CELL} />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Run' })));
    expect(output()).toBe(`(no output)\n--- stderr ---\n${NO_RUNNER_MESSAGE}`);
    expect(screen.getByTestId('run-badge')).toHaveTextContent(/^error · \d+ms$/);
    provideCodeRunner(async () => {
      throw new Error('Worker failed to start');
    });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Run' })));
    expect(output()).toBe('(no output)\n--- stderr ---\nWorker failed to start');
  });
});
