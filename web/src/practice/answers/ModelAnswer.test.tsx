import { render, waitFor } from '@testing-library/react';
import { beforeAll, describe, expect, test, vi } from 'vitest';
import type * as Ui from '../../ui';
import type { CodeEditorProps } from '../../ui';
import { PROMPT_OVERRIDES, promptDef } from '../../ai';
import { MODEL_ANSWER_FORMAT_RULES, SYSTEM_DESIGN_SOLUTION_FORMAT, modelAnswerFormatRules } from './formatRules';
import { ModelAnswer } from './ModelAnswer';

// The real editor needs a browser engine (the end-to-end tests load it); this stands in for it.
vi.mock('../../ui', async (importOriginal) => ({
  ...(await importOriginal<typeof Ui>()),
  CodeEditor: (p: CodeEditorProps) => (
    <pre data-testid="editor" data-language={p.language} data-readonly={String(p.readOnly)} data-height={p.height} data-wrap={String(p.wordWrap)}>
      {p.value}
    </pre>
  ),
}));

// Diagrams cannot be laid out here: each draws a small picture.
vi.mock('../../ui/markdown/mermaidPlugin', () => ({
  mermaidPlugin: {
    name: 'mermaid',
    type: 'diagram',
    language: 'mermaid',
    getMermaid: () => ({ initialize: () => {}, render: async (id: string) => ({ svg: `<svg id="${id}"><text>drawn</text></svg>` }) }),
  },
}));

beforeAll(async () => {
  await import('../../ui/markdown/MarkdownRenderer');
}, 60_000);

describe('ModelAnswer', () => {
  test('a python block gets one code panel; the mermaid block is drawn by the Markdown renderer', async () => {
    const code = Array.from({ length: 6 }, (_, i) => `x${i} = ${i}`).join('\n');
    const md = `### Approach\n- hash it\n\n\`\`\`py\n${code}\n\`\`\`\n\n\`\`\`mermaid\ngraph TD\nA --> B\n\`\`\`\n\n**Complexity:** O(n)`;
    const { container } = render(<ModelAnswer markdown={md} category="coding" />);

    const panels = container.querySelectorAll('[data-code-panel]');
    expect(panels).toHaveLength(1);
    const panel = panels[0]!;
    expect(panel.querySelector('figcaption')).toHaveTextContent('solution.py');
    expect(panel.querySelector('figcaption')).toHaveTextContent('PY');
    const editor = panel.querySelector('[data-testid="editor"]')!;
    expect(editor.textContent).toBe(code);
    expect(editor).toHaveAttribute('data-language', 'python');
    expect(editor).toHaveAttribute('data-readonly', 'true');
    expect(editor).toHaveAttribute('data-wrap', 'true');
    expect(editor).toHaveAttribute('data-height', String(6 * 19 + 20));
    expect(container.querySelector('[data-model-answer]')).toHaveAttribute('data-category', 'coding');

    await waitFor(() => expect(container.querySelectorAll('[aria-label="Mermaid chart"] svg')).toHaveLength(1), { timeout: 15_000 });
    expect(container.textContent).toContain('Complexity:');
    // The list under the heading got its empty line, so it renders as a list.
    await waitFor(() => expect(container.querySelector('.tv-md ul li')).toHaveTextContent('hash it'));
  });
});

describe('the model-answer format texts', () => {
  test('are the catalogue defaults of their keys, and an override replaces them in the rules', () => {
    expect(promptDef('interview.model_answer_rules')?.default).toBe(MODEL_ANSWER_FORMAT_RULES);
    expect(promptDef('interview.model_answer_system_design')?.default).toBe(SYSTEM_DESIGN_SOLUTION_FORMAT);
    const headings = [...SYSTEM_DESIGN_SOLUTION_FORMAT.matchAll(/^### .+$/gm)].map((m) => m[0]);
    expect(headings).toEqual([
      '### 1. Requirements & scale',
      '### 2. High-level architecture',
      '### 3. API design',
      '### 4. Data model & storage',
      '### 5. Deep dive',
      '### 6. Scale, bottlenecks & trade-offs',
    ]);
    expect(modelAnswerFormatRules()).toContain(SYSTEM_DESIGN_SOLUTION_FORMAT);
    PROMPT_OVERRIDES.set('interview.model_answer_system_design', 'CUSTOM DESIGN FORMAT');
    try {
      expect(modelAnswerFormatRules()).toContain('CUSTOM DESIGN FORMAT');
      expect(modelAnswerFormatRules()).not.toContain('### 5. Deep dive');
    } finally {
      PROMPT_OVERRIDES.clear();
    }
  });
});
