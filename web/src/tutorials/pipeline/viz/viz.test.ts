// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { renderViz, VISUALIZERS, vizId } from '.';

const pick =
  <T extends object>(keys: (keyof T)[]) =>
  (s: unknown) =>
    Object.fromEntries(keys.map((k) => [k, (s as T)[k]]));

describe('visualisers', () => {
  // name, configuration, the states as data, the sequence kind.
  const cases: [string, Record<string, string>, (states: unknown[]) => unknown, unknown, 'slide' | 'panels' | 'reveal'][] = [
    ['sliding-window', {}, (s) => s.map((x) => (x as { text: string }).text), ['abc', 'bca', 'cab', 'abc', 'bcb', 'cbb'], 'slide'],
    [
      'sliding-window',
      { input: 'abcd', window: '2' },
      (s) => s.map(pick(['start', 'end'])),
      [
        { start: 0, end: 1 },
        { start: 1, end: 2 },
        { start: 2, end: 3 },
      ],
      'slide',
    ],
    [
      'two-pointers',
      { input: '1, 2, 4, 7, 11', target: '9' },
      (s) => s.map(pick(['lo', 'hi', 'found'])),
      [
        { lo: 0, hi: 4, found: false },
        { lo: 0, hi: 3, found: false },
        { lo: 1, hi: 3, found: true },
      ],
      'panels',
    ],
    [
      'binary-search',
      { input: '1 3 5 7 9 11 13', target: '11' },
      (s) => s.map(pick(['lo', 'hi', 'mid', 'found'])),
      [
        { lo: 0, hi: 6, mid: 3, found: false },
        { lo: 4, hi: 6, mid: 5, found: true },
      ],
      'panels',
    ],
    [
      'binary-search',
      { input: '1 3 5', target: '4' },
      (s) => s.map(pick(['lo', 'hi', 'mid'])),
      [
        { lo: 0, hi: 2, mid: 1 },
        { lo: 2, hi: 2, mid: 2 },
      ],
      'panels',
    ],
    [
      'hash-buckets',
      { keys: 'a, b, f', buckets: '5' },
      (s) => s,
      [
        { key: 'a', bucket: 2, depth: 0 },
        { key: 'b', bucket: 3, depth: 0 },
        { key: 'f', bucket: 2, depth: 1 },
      ],
      'reveal',
    ],
    [
      'prefix-sums',
      { input: '3, 1, 4, 1, 5', from: '1', to: '3' },
      (s) => s,
      [
        { i: 0, value: 3, total: 3 },
        { i: 1, value: 1, total: 4 },
        { i: 2, value: 4, total: 8 },
        { i: 3, value: 1, total: 9 },
        { i: 4, value: 5, total: 14 },
        { from: 1, to: 3, sum: 6 },
      ],
      'reveal',
    ],
    [
      'prefix-sums',
      { input: '0 0 0 0', ops: '1-2 +5, 0-0 -1', from: '0', to: '2' },
      (s) => s.map((x) => (x as { value?: number; sum?: number }).value ?? (x as { sum: number }).sum),
      [-1, 5, 5, 0, 9],
      'reveal',
    ],
    [
      'stack',
      { ops: 'push 3, push 5, peek, pop' },
      (s) => s,
      [
        { op: 'push 3', stack: ['3'] },
        { op: 'push 5', stack: ['3', '5'] },
        { op: 'peek', stack: ['3', '5'] },
        { op: 'pop', stack: ['3'], popped: '5' },
      ],
      'panels',
    ],
    [
      'intervals',
      { input: '8-10, 1-3, 2-6' },
      (s) => s.map(pick(['action', 'merged'])),
      [
        { action: 'start', merged: [[1, 3]] },
        { action: 'merge', merged: [[1, 6]] },
        {
          action: 'append',
          merged: [
            [1, 6],
            [8, 10],
          ],
        },
      ],
      'panels',
    ],
    [
      'heap-tree',
      { input: '5, 3, 8, 1' },
      (s) => s,
      [
        { inserted: 5, heap: [5], swaps: 0 },
        { inserted: 3, heap: [3, 5], swaps: 1 },
        { inserted: 8, heap: [3, 5, 8], swaps: 0 },
        { inserted: 1, heap: [1, 3, 8, 5], swaps: 2 },
      ],
      'panels',
    ],
    [
      'partition',
      { input: '3, 5, 1, 3', pivot: '3' },
      (s) => s.map((x) => (x as { values: number[] }).values.join('')),
      ['3513', '3513', '3315', '3315', '1335'],
      'panels',
    ],
    [
      'recursion-tree',
      { input: 'a, b, c' },
      (s) => s,
      [
        { depth: 0, parts: [['a', 'b', 'c']] },
        { depth: 1, parts: [['a', 'b'], ['c']] },
        { depth: 2, parts: [['a'], ['b'], ['c']] },
      ],
      'reveal',
    ],
    ['recursion-tree', { n: '4' }, (s) => s.length, 3, 'reveal'],
    [
      'linked-list',
      { input: 'a, b, c, d', cycle: '1' },
      (s) => s,
      [
        { slow: 0, fast: 0, met: false },
        { slow: 1, fast: 2, met: false },
        { slow: 2, fast: 1, met: false },
        { slow: 3, fast: 3, met: true },
      ],
      'panels',
    ],
    [
      'linked-list',
      { input: 'a, b, c, d' },
      (s) => s.map(pick(['slow', 'fast'])),
      [
        { slow: 0, fast: 0 },
        { slow: 1, fast: 2 },
        { slow: 1, fast: null },
      ],
      'panels',
    ],
    [
      'funnel',
      { stages: 'Visit 1000, Sign up 250, Pay 50', unit: 'users' },
      (s) => s,
      [
        { label: 'Visit', value: 1000 },
        { label: 'Sign up', value: 250 },
        { label: 'Pay', value: 50 },
      ],
      'reveal',
    ],
    [
      'flow',
      { nodes: 'Client, LB, App', columns: '3' },
      (s) => s,
      [
        { at: 0, node: 'Client' },
        { at: 1, node: 'LB' },
        { at: 2, node: 'App' },
      ],
      'panels',
    ],
    [
      'waterfall',
      { start: '100', items: 'Price +20, Cost -30' },
      (s) => s,
      [
        { label: 'Opening', from: 0, to: 100, kind: 'start' },
        { label: 'Price', from: 100, to: 120, kind: 'up' },
        { label: 'Cost', from: 120, to: 90, kind: 'down' },
        { label: 'Closing', from: 0, to: 90, kind: 'total' },
      ],
      'reveal',
    ],
    [
      'tree',
      { edges: 'Profit > Revenue; Profit > Cost; Revenue > Price; Revenue > Volume' },
      (s) => s,
      [
        { depth: 0, nodes: ['Profit'] },
        { depth: 1, nodes: ['Revenue', 'Cost'] },
        { depth: 2, nodes: ['Price', 'Volume'] },
      ],
      'reveal',
    ],
    [
      'timeline',
      { steps: 'Clarify 5, Design 25, Wrap up 10', split: '20' },
      (s) => s,
      [
        { label: 'Clarify', start: 0, length: 5 },
        { label: 'Design', start: 5, length: 25 },
        { label: 'Wrap up', start: 30, length: 10 },
      ],
      'reveal',
    ],
  ];

  it('covers every visualiser', () => {
    expect(new Set(cases.map((c) => c[0]))).toEqual(new Set(Object.keys(VISUALIZERS)));
    expect(Object.keys(VISUALIZERS)).toHaveLength(16);
  });

  it.each(cases)('%s %j steps through its states', (name, config, project, expected, sequence) => {
    const viz = renderViz(name, config, 0);
    expect(project(viz.states)).toEqual(expected);
    expect(viz.sequence).toBe(sequence);
    const step = { slide: 0.85, panels: 1.1, reveal: 0.75 }[sequence];
    const n = viz.states.length;
    expect(viz.durationSeconds).toBeCloseTo(n * step, 6);
    // Jumps between states, no easing, looping; the final state under reduced motion.
    expect(viz.css).toContain(`${Number((n * step).toFixed(3))}s step-end infinite`);
    expect(viz.css).toContain('@media (prefers-reduced-motion: reduce)');
    if (sequence === 'reveal') {
      expect(viz.css).toMatch(new RegExp(`@keyframes ${viz.id}-r${n - 1}\\{0%\\{opacity:0\\}${Number(((100 * (n - 1)) / n).toFixed(3))}%\\{opacity:1\\}`));
    } else {
      expect(viz.html.match(new RegExp(`${viz.id}-f\\d+`, 'g'))).toHaveLength(n);
      expect(viz.css).toContain(`.${viz.id} .${viz.id}-f${n - 1}{animation-delay:${Number(((n - 1) * step).toFixed(3))}s}`);
      expect(viz.html).toContain(`${viz.id}-f${n - 1} ${viz.id}-last`);
    }
  });

  it('names each instance by the visualiser and a hash of its configuration and position', () => {
    const a = renderViz('stack', { ops: 'push 1' }, 0).id;
    expect(a).toMatch(/^stack-[0-9a-z]{6}$/);
    expect(vizId('heap-tree', {}, 2)).toMatch(/^heaptree-[0-9a-z]{6}$/);
    expect(renderViz('stack', { ops: 'push 1' }, 1).id).not.toBe(a);
    expect(renderViz('stack', { ops: 'push 2' }, 0).id).not.toBe(a);
    expect(renderViz('stack', { ops: 'push 1' }, 0).id).toBe(a);
  });

  it.each([
    ['heap-tree', { input: Array.from({ length: 16 }, (_, i) => i).join(',') }, 'viz heap-tree: more than 15 values will not fit. Trim the example'],
    [
      'nope',
      {},
      'unknown visualizer "nope". Available: sliding-window, two-pointers, binary-search, hash-buckets, prefix-sums, stack, intervals, heap-tree, partition, recursion-tree, linked-list, funnel, flow, waterfall, tree, timeline',
    ],
    [
      'toString',
      {},
      'unknown visualizer "toString". Available: sliding-window, two-pointers, binary-search, hash-buckets, prefix-sums, stack, intervals, heap-tree, partition, recursion-tree, linked-list, funnel, flow, waterfall, tree, timeline',
    ],
    ['binary-search', { input: '3, 1, 2', target: '1' }, 'viz binary-search: "input" must be sorted in ascending order'],
    ['two-pointers', { input: '1, 2', target: 'x' }, 'viz two-pointers: "target" must be a number, got "x"'],
    ['stack', { ops: 'pop' }, 'viz stack: pop on an empty stack at operation 1'],
    ['linked-list', { input: 'a, b' }, 'viz linked-list: needs 3 to 10 nodes, has 2'],
    ['flow', { nodes: 'a, b', columns: '9' }, 'viz flow: "columns" must be between 1 and 8, got 9'],
    ['tree', { edges: 'A > C; B > C' }, 'viz tree: "C" has two parents ("A" and "B"); an issue tree gives each node one'],
    ['tree', { edges: 'A > B; B > A' }, 'viz tree: the edges form a loop: no root'],
    ['sliding-window', { window: '9' }, 'viz sliding-window: "window" must be between 1 and 8, got 9'],
  ])('refuses %s %j', (name, config, message) => {
    expect(() => renderViz(name, config, 0)).toThrow(message);
  });

  it('puts hostile configuration into the figure as escaped text and never into the style sheet', () => {
    const hostile = '<img src=x onerror=alert(1)>';
    const breakout = '"; } body { display: none';
    const cases: [string, Record<string, string>][] = [
      ['stack', { ops: `push ${hostile}, push ${breakout}`, title: hostile, caption: breakout }],
      ['flow', { nodes: `${hostile}, ${breakout}`, markerLabel: breakout, columns: '2' }],
      // (";" separates edges, so the tree gets the break-out without it.)
      ['tree', { edges: `<img src=x onerror=alert(1) > " } body { display: none` }],
      ['funnel', { stages: `${hostile} 10, ${breakout} 5`, unit: hostile }],
      ['hash-buckets', { keys: `${hostile}, ${breakout}`, keyLabel: hostile, hotLabel: breakout }],
      ['timeline', { steps: `${hostile} 5, ${breakout} 5`, unit: breakout }],
    ];
    for (const [name, config] of cases) {
      const viz = renderViz(name, config, 0);
      expect(viz.html).not.toContain('<img');
      expect(viz.html).toContain('&lt;img src=x onerror=alert(1)');
      expect(viz.html).not.toContain('"; }');
      for (const bad of ['img', 'onerror', 'body', 'display', '"']) expect(viz.css).not.toContain(bad);
      // Every rule of the sheet belongs to this instance.
      for (const rule of viz.css.split('\n')) {
        expect(rule.startsWith(`.${viz.id} `) || rule.startsWith(`@keyframes ${viz.id}-`) || rule.startsWith(`@media (prefers-reduced-motion: reduce){.${viz.id} `)).toBe(
          true,
        );
      }
    }
  });
});
