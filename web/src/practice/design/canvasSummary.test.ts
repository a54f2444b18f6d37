// @vitest-environment node
import { describe, expect, test } from 'vitest';
import {
  centerElementsAt,
  elementBounds,
  EMPTY_CANVAS_SUMMARY,
  summarizeCanvasElements,
  UNLABELLED_CANVAS_SUMMARY,
  viewportCenter,
  type CanvasElementLike,
} from './canvasSummary';

let n = 0;
function el(type: string, extra: Partial<CanvasElementLike> = {}): CanvasElementLike {
  n += 1;
  return { id: `e${n}`, type, x: 0, y: 0, width: 100, height: 50, ...extra };
}

// A box with its label as the canvas stores it: a text element bound to the box.
function box(label: string, type = 'rectangle'): CanvasElementLike[] {
  const shape = el(type);
  const text = el('text', { text: label, originalText: label, containerId: shape.id });
  shape.boundElements = [{ type: 'text', id: text.id }];
  return [shape, text];
}

function arrow(from: CanvasElementLike | null, to: CanvasElementLike | null, extra: Partial<CanvasElementLike> = {}): CanvasElementLike {
  return el('arrow', {
    startBinding: from ? { elementId: from.id } : null,
    endBinding: to ? { elementId: to.id } : null,
    ...extra,
  });
}

describe('summarizeCanvasElements', () => {
  test('two boxes labelled API and api with an arrow between them: one component, one connection', () => {
    const api = box('API');
    const lower = box('api');
    const summary = summarizeCanvasElements([...api, ...lower, arrow(api[0]!, lower[0]!)]);
    expect(summary.components).toEqual(['API']);
    expect(summary.connections).toEqual(['API → api']);
    expect(summary.elementSummary).toBe('Components:\n- API\n\nConnections:\n- API → api');
    expect(summary.notesAndComments).toBe('');
  });

  test.each([
    ['an arrow bound at its start only', (c: CanvasElementLike) => arrow(c, null), ['Cache → …']],
    ['an arrow bound at its end only', (c: CanvasElementLike) => arrow(null, c), ['… → Cache']],
    ['a labelled arrow', (c: CanvasElementLike) => arrow(c, c, { text: 'reads' }), ['Cache → Cache (reads)']],
    ['a labelled arrow bound nowhere', () => arrow(null, null, { label: { text: ' async   writes ' } }), ['async writes']],
    ['an unlabelled arrow bound nowhere', () => arrow(null, null), []],
    ['a line to a deleted box', (c: CanvasElementLike) => el('line', { startBinding: { elementId: c.id }, endBinding: { elementId: 'gone' } }), ['Cache → …']],
  ])('%s', (_name, make, connections) => {
    const cache = box('Cache');
    const deleted = el('rectangle', { id: 'gone', isDeleted: true, text: 'Old' });
    expect(summarizeCanvasElements([...cache, deleted, make(cache[0]!)]).connections).toEqual(connections);
  });

  test('free texts: short names are components, remarks are notes, and nothing is listed twice', () => {
    const fifty = 'Shard the short codes across four key-value stores';
    expect(fifty).toHaveLength(50);
    const summary = summarizeCanvasElements([
      el('text', { text: fifty }),
      el('text', { text: 'p99 latency budget' }),
      el('text', { text: 'Use a CDN.' }),
      el('text', { text: 'v1.2 API' }),
      el('text', { text: 'note: codes never expire' }),
      el('ellipse', { customData: { comment: 'Users hit this first' } }),
      el('diamond', { customData: { note: '  fallback   when the cache misses ' } }),
      el('frame', { customData: { text: 'p99 LATENCY budget' } }),
      el('text', { text: 'Use a CDN.' }),
    ]);
    expect(summary.components).toEqual(['p99 latency budget', 'v1.2 API', 'note: codes never expire']);
    expect(summary.notesAndComments).toBe(
      ['1. Shard the short codes across four key-value stores', '2. Use a CDN.', '3. Users hit this first', '4. fallback when the cache misses'].join('\n'),
    );
  });

  test('a label is the typed text, else the shown text, else the label, else a bound text', () => {
    const bound = el('text', { text: '', originalText: 'Queue', containerId: 'x' });
    const shapes = [
      el('rectangle', { text: '  Load\n balancer ' }),
      el('ellipse', { originalText: 'Workers' }),
      el('diamond', { label: { text: 'Auth?' } }),
      el('embeddable', {
        boundElements: [
          { type: 'arrow', id: 'a' },
          { type: 'text', id: bound.id },
        ],
      }),
      bound,
    ];
    // The bound text names its shape only: it is no free text of its own.
    expect(summarizeCanvasElements(shapes).components).toEqual(['Load balancer', 'Workers', 'Auth?', 'Queue']);
  });

  test('a label the canvas broke inside a word to fit its box reads as typed', () => {
    const shape = el('rectangle', { width: 60 });
    const text = el('text', { text: 'Authenticat\nion\nservice', originalText: 'Authentication service', containerId: shape.id });
    shape.boundElements = [{ type: 'text', id: text.id }];
    const cache = box('Cache');
    const summary = summarizeCanvasElements([shape, text, ...cache, arrow(shape, cache[0]!)]);
    expect(summary.components).toEqual(['Authentication service', 'Cache']);
    expect(summary.connections).toEqual(['Authentication service → Cache']);
  });

  test.each([
    ['nothing', [], EMPTY_CANVAS_SUMMARY],
    ['only deleted shapes', [el('rectangle', { text: 'API', isDeleted: true })], EMPTY_CANVAS_SUMMARY],
    ['unlabelled shapes', [el('rectangle'), el('ellipse'), el('arrow')], UNLABELLED_CANVAS_SUMMARY],
    ['connections alone', [arrow(null, null, { text: 'HTTPS' })], 'Connections:\n- HTTPS'],
  ])('the summary of %s', (_name, elements, expected) => {
    expect(summarizeCanvasElements(elements).elementSummary).toBe(expected);
  });

  test('the summary lists the first 40 components and connections, the notes the first 30', () => {
    const many = Array.from({ length: 45 }, (_, i) => el('rectangle', { text: `Service ${i + 1}` }));
    const notes = Array.from({ length: 35 }, (_, i) => el('line', { customData: { comment: `Remark ${i + 1}` } }));
    const summary = summarizeCanvasElements([...many, ...notes]);
    expect(summary.components).toHaveLength(45);
    const lines = summary.elementSummary.split('\n');
    expect(lines.filter((l) => l.startsWith('- '))).toHaveLength(40);
    expect(lines.at(-1)).toBe('- Service 40');
    const noteLines = summary.notesAndComments.split('\n');
    expect(noteLines).toHaveLength(30);
    expect(noteLines.at(-1)).toBe('30. Remark 30');
  });
});

describe('placing elements', () => {
  test('the bounds of the live elements, zeros for none', () => {
    expect(elementBounds([])).toEqual({ minX: 0, minY: 0, maxX: 0, maxY: 0 });
    expect(
      elementBounds([
        el('rectangle', { x: -10, y: 5, width: 20, height: 10 }),
        el('ellipse', { x: 30, y: -40, width: 5, height: 5 }),
        el('rectangle', { x: 500, y: 500, width: 1, height: 1, isDeleted: true }),
      ]),
    ).toEqual({ minX: -10, minY: -40, maxX: 35, maxY: 15 });
  });

  test.each([
    ['a fresh view', {}, { x: 400, y: 300 }],
    ['a scrolled view', { scrollX: -100, scrollY: 50, width: 1000, height: 400, zoom: { value: 1 } }, { x: 600, y: 150 }],
    ['a zoomed view', { scrollX: 0, scrollY: 0, width: 1000, height: 400, zoom: { value: 2 } }, { x: 250, y: 100 }],
    ['a view with a broken zoom', { width: 1000, height: 400, zoom: { value: 0 } }, { x: 500, y: 200 }],
  ])('the middle of %s', (_name, view, expected) => {
    expect(viewportCenter(view)).toEqual(expected);
  });

  test('new elements are moved together so that their middle is the view’s middle', () => {
    const placed = centerElementsAt([el('rectangle', { x: 0, y: 0, width: 100, height: 40 }), el('arrow', { x: 100, y: 20, width: 100, height: 0 })], {
      x: 1000,
      y: 500,
    });
    expect(placed.map((e) => [e.x, e.y])).toEqual([
      [900, 480],
      [1000, 500],
    ]);
    expect(elementBounds(placed)).toEqual({ minX: 900, minY: 480, maxX: 1100, maxY: 520 });
  });
});
