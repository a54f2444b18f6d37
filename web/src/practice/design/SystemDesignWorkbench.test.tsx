import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { CanvasElementLike } from './canvasSummary';
import type { DesignDraft, DesignSubmission } from './designAnswer';
import type { DesignCanvasHandle, DesignCanvasProps } from './designCanvasTypes';
import { SystemDesignWorkbench, type SystemDesignWorkbenchProps } from './SystemDesignWorkbench';
import type { DesignVerdict } from './verdict';

// The drawing canvas does not run without a real page; a stand-in plays it, holding a scene the
// test draws into.
const scene = vi.hoisted(() => ({
  elements: [] as CanvasElementLike[],
  initial: [] as (string | undefined)[],
  inserted: [] as string[],
  exportPng: null as null | (() => Promise<Blob | null>),
  emit: null as null | ((elements: readonly CanvasElementLike[]) => void),
}));

vi.mock('./DesignCanvas', () => ({
  default: function FakeCanvas({ initialSceneJson, onReady, onElementsChange }: DesignCanvasProps) {
    useEffect(() => {
      scene.initial.push(initialSceneJson);
      scene.emit = onElementsChange;
      const handle: DesignCanvasHandle = {
        liveElements: () => scene.elements.filter((e) => !e.isDeleted),
        sceneJson: () => JSON.stringify({ elements: scene.elements }),
        exportPng: () => (scene.exportPng ? scene.exportPng() : Promise.resolve(new Blob([new Uint8Array([1, 2, 3])], { type: 'image/png' }))),
        insertMermaid: async (text) => {
          scene.inserted.push(text);
          return true;
        },
      };
      onReady(handle);
      return () => onReady(null);
    }, []); // eslint-disable-line react-hooks/exhaustive-deps
    return <div data-testid="fake-canvas" />;
  },
}));

afterEach(() => {
  scene.elements = [];
  scene.initial = [];
  scene.inserted = [];
  scene.exportPng = null;
  scene.emit = null;
  vi.useRealTimers();
});

// The stand-in canvas is up once its effect has handed over the change callback.
async function canvasReady() {
  await screen.findByTestId('fake-canvas');
  await waitFor(() => expect(scene.emit).not.toBeNull());
}

function draw(elements: CanvasElementLike[]) {
  scene.elements = elements;
  act(() => scene.emit?.(elements));
}

const API_BOX: CanvasElementLike[] = [
  { id: 'r1', type: 'rectangle', x: 0, y: 0, width: 100, height: 50, boundElements: [{ type: 'text', id: 't1' }] },
  { id: 't1', type: 'text', text: 'API', containerId: 'r1', x: 10, y: 10, width: 30, height: 20 },
];

const VERDICT: DesignVerdict = {
  passed: false,
  score: 3,
  feedback: 'Add storage.',
  strengths: ['Clear entry point'],
  improvements: ['No datastore'],
  hints: ['Where do the codes live?', 'What serves hot links?'],
  hintDiagrams: ['flowchart LR\n  A --> B', ''],
  modelAnswer: 'Use a key-value store.\n\n```mermaid\nflowchart TD\n  API --> KV\n```',
};

function setup(props: Partial<SystemDesignWorkbenchProps> = {}) {
  const submissions: DesignSubmission[] = [];
  const drafts: (DesignDraft | null)[] = [];
  const base: SystemDesignWorkbenchProps = {
    question: 'Design a URL shortener.',
    problemKey: 0,
    onSubmit: (s) => submissions.push(s),
    onDraft: (d) => drafts.push(d),
    ...props,
  };
  const view = render(<SystemDesignWorkbench {...base} />);
  const rerender = (next: Partial<SystemDesignWorkbenchProps>) => view.rerender(<SystemDesignWorkbench {...base} {...next} />);
  return { submissions, drafts, rerender };
}

const check = () => screen.getByTestId('design-check');

describe('SystemDesignWorkbench', () => {
  test('Check sends the inventory, the scene and the picture; the label follows the export and the grading', async () => {
    const { submissions, rerender } = setup();
    await canvasReady();
    draw(API_BOX);
    expect(screen.getByTestId('design-shapes')).toHaveTextContent('1 shapes');
    expect(check()).toHaveTextContent('Check');

    let finish: (blob: Blob) => void = () => {};
    scene.exportPng = () => new Promise((resolve) => (finish = resolve));
    fireEvent.click(check());
    expect(check()).toHaveTextContent('Exporting…');
    expect(check()).toBeDisabled();
    await act(async () => finish(new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' })));
    expect(submissions).toEqual([
      { imageBase64: 'iVBORw==', elementSummary: 'Components:\n- API', notesAndComments: '', sceneJson: JSON.stringify({ elements: API_BOX }) },
    ]);

    rerender({ busy: true });
    expect(check()).toHaveTextContent('Checking…');
    rerender({ busy: false, feedback: VERDICT });
    expect(check()).toHaveTextContent('Re-check');
    expect(screen.getByRole('tab', { name: 'Feedback' })).toHaveAttribute('data-state', 'active');
  });

  test('an export that fails sends the drawing without its picture; an empty canvas exports none', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { submissions } = setup();
    await canvasReady();
    draw(API_BOX);
    scene.exportPng = () => Promise.reject(new Error('tainted'));
    await act(async () => fireEvent.click(check()));
    expect(submissions[0]).toMatchObject({ imageBase64: null, elementSummary: 'Components:\n- API' });
    expect(errors).toHaveBeenCalledWith('Failed to export design PNG:', expect.any(Error));

    const exported = vi.fn(async () => null);
    scene.exportPng = exported;
    draw([]);
    await act(async () => fireEvent.click(check()));
    expect(submissions[1]).toMatchObject({ imageBase64: null, elementSummary: '(Empty canvas)' });
    expect(exported).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  test('every change reports the draft once the drawing rests, none for an empty canvas', async () => {
    const { drafts } = setup();
    await canvasReady();
    vi.useFakeTimers();
    draw(API_BOX.slice(0, 1));
    draw(API_BOX);
    expect(drafts).toEqual([]);
    act(() => vi.advanceTimersByTime(400));
    expect(drafts).toEqual([{ sceneJson: JSON.stringify({ elements: API_BOX }), elementSummary: 'Components:\n- API', notesAndComments: '' }]);
    draw([]);
    act(() => vi.advanceTimersByTime(400));
    expect(drafts.at(-1)).toBeNull();
  });

  test('a draft still waiting is reported when the question changes, and the new question opens its own scene', async () => {
    const { drafts, rerender } = setup({ initialSceneJson: '{"elements":[]}' });
    await canvasReady();
    draw(API_BOX);
    rerender({ problemKey: 1, question: 'Design a chat service.', initialSceneJson: undefined, feedback: null });
    expect(drafts).toHaveLength(1);
    expect(drafts[0]).toMatchObject({ elementSummary: 'Components:\n- API' });
    await canvasReady();
    expect(scene.initial).toEqual(['{"elements":[]}', undefined]);
    expect(screen.getByTestId('design-question')).toHaveTextContent('Design a chat service.');
  });

  test('feedback: the call, the lists, hints one at a time with their diagrams, and diagrams onto the canvas', async () => {
    setup({ feedback: VERDICT, guideMarkdown: 'Short notes.' });
    await canvasReady();
    fireEvent.mouseDown(screen.getByRole('tab', { name: 'Feedback' }));
    const panel = await screen.findByTestId('design-feedback');
    expect(within(panel).queryByText(/Nice work!/)).toBeNull();
    expect(within(panel).getByText('Needs work')).toBeInTheDocument();
    expect(within(panel).getByTestId('design-score')).toHaveTextContent('3/5');
    expect(within(panel).getByText('What you did well')).toBeInTheDocument();
    expect(within(panel).getByText('Why not 5/5: work on these')).toBeInTheDocument();

    expect(within(panel).getAllByTestId('design-hint')).toHaveLength(1);
    fireEvent.click(within(panel).getByRole('button', { name: 'Add to canvas' }));
    expect(scene.inserted).toEqual(['flowchart LR\n  A --> B']);
    fireEvent.click(within(panel).getByRole('button', { name: 'Next hint' }));
    const hints = within(panel).getAllByTestId('design-hint');
    expect(hints).toHaveLength(2);
    // The second hint has no diagram.
    expect(within(hints[1]!).queryByRole('button', { name: 'Add to canvas' })).toBeNull();
    expect(within(panel).queryByRole('button', { name: 'Next hint' })).toBeNull();

    // The prepared notes were not a full guide: the answer comes first, the guide below it.
    const answer = within(panel).getByTestId('design-answer');
    expect(answer).toHaveTextContent('Use a key-value store.');
    expect(answer).toHaveTextContent('Problem-specific notes');
    fireEvent.click(within(panel).getByRole('button', { name: 'Add architecture to canvas' }));
    expect(scene.inserted.at(-1)).toBe('flowchart TD\n  API --> KV');
  });

  test.each([
    [{ passed: true, score: 5 }, 'Passed: score 5/5. Nice work!', 'Pass', 'Stretch improvements'],
    [{ passed: true, score: 4 }, 'Passed: score 4/5. Nice work!', 'Pass', 'Why not 5/5: work on these'],
  ])('a passing verdict %j', async (fields, line, badge, listTitle) => {
    setup({ feedback: { ...VERDICT, ...fields } });
    await canvasReady();
    fireEvent.mouseDown(screen.getByRole('tab', { name: 'Feedback' }));
    const panel = await screen.findByTestId('design-feedback');
    expect(within(panel).getByRole('status')).toHaveTextContent(line);
    expect(within(panel).getByText(badge)).toBeInTheDocument();
    expect(within(panel).getByText(listTitle)).toBeInTheDocument();
  });

  test('the guide a section at a time, the whole of it behind Show answer, its diagram onto the canvas', async () => {
    setup();
    await canvasReady();
    fireEvent.mouseDown(screen.getByRole('tab', { name: 'Tips & answer' }));
    const guide = await screen.findByTestId('design-guide');
    expect(within(guide).getByText('How to use the canvas')).toBeInTheDocument();
    expect(within(guide).getByText('9 sections')).toBeInTheDocument();
    expect(within(guide).getAllByTestId('guide-section')).toHaveLength(1);
    fireEvent.click(within(guide).getByRole('button', { name: 'Next section' }));
    expect(within(guide).getAllByTestId('guide-section')).toHaveLength(2);
    fireEvent.click(within(guide).getByRole('button', { name: 'Show answer' }));
    expect(within(guide).getByTestId('guide-answer')).toHaveTextContent('Interview tip');
    fireEvent.click(within(guide).getByRole('button', { name: 'Hide answer' }));
    expect(within(guide).queryByTestId('guide-answer')).toBeNull();
    fireEvent.click(within(guide).getByRole('button', { name: 'Add starter diagram to canvas' }));
    expect(scene.inserted).toHaveLength(1);
    expect(scene.inserted[0]).toMatch(/^flowchart TD\n/);
  });
});
