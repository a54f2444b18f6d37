// The tutorials' example question read from the local server's question bank: the newest
// question that really has an answer, its text cleaned of the scraped library's scaffolding, its
// answer in the model-answer view with code in a code panel.
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type * as Ui from '../../ui';
import type { CodeEditorProps } from '../../ui';
import { setUpLocalServer } from '../../data/testing/localServer';
import { openPracticePage, type PracticePage } from '../../practice/testing/practicePage';
import type * as Component from './ExampleQuestions';

// The real editor needs a browser engine; this stands in for it.
vi.mock('../../ui', async (importOriginal) => ({
  ...(await importOriginal<typeof Ui>()),
  CodeEditor: (p: CodeEditorProps) => (
    <pre data-testid="editor" data-language={p.language}>
      {p.value}
    </pre>
  ),
}));

const server = setUpLocalServer();
let page: PracticePage | null = null;

// The renderer's first load is slow on a busy machine; every later page takes it from the cache.
beforeAll(async () => {
  await import('../../ui/markdown/MarkdownRenderer');
}, 60_000);

afterEach(() => {
  page?.close();
  page = null;
});

const row = (id: string, fields: Record<string, unknown>) => ({
  id,
  company_id: 'c1',
  category: 'coding',
  difficulty: 'medium',
  role_level: null,
  question: `Question ${id}`,
  model_answer: null,
  tags: [],
  source_url: null,
  stage: null,
  ...fields,
});

const QUESTION = [
  'Given an array, return the indices of two numbers that add up to a target.',
  '',
  '```hint Think about duplicates',
  'A number may pair with itself.',
  '```',
  '',
  '```premium-lock',
  'Unlock the full editorial for $9.99',
  '```',
].join('\n');

const ANSWER = ['Keep a map of the numbers seen so far.', '', '```python', 'def two_sum(nums, target):', '    return []', '```', '', '**Complexity:** O(n)'].join('\n');

async function mount(): Promise<HTMLElement> {
  page = await openPracticePage({ backend: server.config });
  const { ExampleQuestions } = (await import('./ExampleQuestions')) as typeof Component;
  return render(<ExampleQuestions category="coding" limit={1} />).container;
}

describe('an example question from the bank', () => {
  it('is the newest one with an answer, shown cleaned, with its code answer in a code panel', { timeout: 60_000 }, async () => {
    await server.control('POST', '/rows', { table: 'companies', rows: [{ id: 'c1', slug: 'acme', name: 'Acme', category: 'big_tech' }] });
    await server.control('POST', '/rows', {
      table: 'interview_questions',
      rows: [
        // Newer rows whose answers are empty or blank, and one of another category.
        row('empty', { reported_at: '2025-03-01T00:00:00Z', model_answer: '' }),
        row('blank', { reported_at: '2025-02-01T00:00:00Z', model_answer: '  \n ' }),
        row('other', { reported_at: '2025-02-15T00:00:00Z', category: 'behavioral', model_answer: 'A story.' }),
        row('real', { reported_at: '2024-12-01T00:00:00Z', difficulty: 'easy', question: QUESTION, model_answer: ANSWER }),
        row('older', { reported_at: '2024-01-01T00:00:00Z', model_answer: 'Older answer.' }),
      ],
    });
    const container = await mount();

    expect(await screen.findByText('Acme')).toBeInTheDocument();
    expect(screen.getByText('easy')).toBeInTheDocument();
    expect(screen.getByText(/return the indices of two numbers/)).toBeInTheDocument();
    // The hint is a quote headed by its title; the locked section is gone; no code block is left.
    await waitFor(() => expect(container.querySelector('blockquote')).toHaveTextContent('Hint: Think about duplicates'));
    expect(container.querySelector('blockquote [data-streamdown="strong"]')).toHaveTextContent(/^Hint: Think about duplicates$/);
    expect(container.querySelector('blockquote')).toHaveTextContent('A number may pair with itself.');
    expect(container.textContent).not.toMatch(/Unlock|premium/i);
    expect(container.querySelector('pre')).toBeNull();
    expect(screen.queryByText('Older answer.')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Show model answer' }));
    const panel = await waitFor(() => {
      const found = container.querySelector('[data-code-panel]');
      expect(found).not.toBeNull();
      return found!;
    });
    expect(panel.querySelector('figcaption')).toHaveTextContent('solution.py');
    expect(screen.getByTestId('editor')).toHaveTextContent('def two_sum(nums, target):');
    expect(screen.getByTestId('editor')).toHaveAttribute('data-language', 'python');
    expect(container.querySelector('[data-model-answer]')).toHaveAttribute('data-category', 'coding');
    await waitFor(() => expect(container.textContent).toContain('Keep a map of the numbers seen so far.'));
    expect(container.textContent).not.toContain('```');
  });

  it('says so when only empty answers exist', async () => {
    await server.control('POST', '/rows', {
      table: 'interview_questions',
      rows: [row('empty', { reported_at: '2025-03-01T00:00:00Z', model_answer: '' }), row('none', { reported_at: '2025-01-01T00:00:00Z' })],
    });
    await mount();
    expect(await screen.findByText('No verified example questions with a model answer yet for this topic.')).toBeInTheDocument();
  });
});
