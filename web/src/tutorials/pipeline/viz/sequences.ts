// Visualisers of algorithms over a row of values: each state is one step of the algorithm.
import { esc, fail, fmt, intOr, list, numberOr, numbers, requireNumber, type VizBuilder } from './common';

type Tone = 'hot' | 'cool' | 'done' | 'dim' | '';

function cells(values: readonly (string | number)[], tone: (i: number) => Tone, marks: (i: number) => string = () => ''): string {
  const parts = values.map((v, i) => {
    const t = tone(i);
    const mark = marks(i);
    return (
      `<span class="tv-viz-cell${t ? ` tv-viz-${t}` : ''}"><span class="tv-viz-val">${esc(typeof v === 'number' ? fmt(v) : v)}</span>` +
      `<span class="tv-viz-mark">${esc(mark)}</span></span>`
    );
  });
  return `<div class="tv-viz-row">${parts.join('')}</div>`;
}

function note(text: string): string {
  return `<p class="tv-viz-note">${esc(text)}</p>`;
}

export interface WindowState {
  start: number;
  end: number;
  text: string;
}

export const slidingWindow: VizBuilder = (config) => {
  const name = 'sliding-window';
  const input = config.input?.trim() || 'abcabcbb';
  const chars = [...input];
  const w = intOr(name, config, 'window', 3);
  if (w < 1 || w > chars.length) fail(name, `"window" must be between 1 and ${chars.length}, got ${w}`);
  if (chars.length > 24) fail(name, 'more than 24 characters will not fit. Trim the example');
  const states: WindowState[] = [];
  for (let start = 0; start + w <= chars.length; start++) {
    states.push({ start, end: start + w - 1, text: chars.slice(start, start + w).join('') });
  }
  return {
    title: config.title || `A window of ${w} sliding over "${input}"`,
    caption: config.caption || `${states.length} positions: each step drops one character on the left and takes one on the right.`,
    sequence: 'slide',
    states,
    frames: states.map((s) => cells(chars, (i) => (i >= s.start && i <= s.end ? 'hot' : 'dim')) + note(`[${s.start}, ${s.end}] = "${s.text}"`)),
  };
};

export interface PointerState {
  lo: number;
  hi: number;
  sum: number;
  found: boolean;
}

function sortedInput(name: string, config: Record<string, string>, max: number): number[] {
  const values = numbers(name, 'input', config.input);
  if (values.length < 2) fail(name, '"input" needs at least 2 numbers');
  if (values.length > max) fail(name, `more than ${max} values will not fit. Trim the example`);
  for (let i = 1; i < values.length; i++) {
    if (values[i]! < values[i - 1]!) fail(name, '"input" must be sorted in ascending order');
  }
  return values;
}

export const twoPointers: VizBuilder = (config) => {
  const name = 'two-pointers';
  const values = sortedInput(name, config, 16);
  const target = requireNumber(name, config, 'target');
  const states: PointerState[] = [];
  let lo = 0;
  let hi = values.length - 1;
  while (lo < hi) {
    const sum = values[lo]! + values[hi]!;
    states.push({ lo, hi, sum, found: sum === target });
    if (sum === target) break;
    if (sum < target) lo++;
    else hi--;
  }
  const last = states[states.length - 1]!;
  return {
    title: config.title || `Two pointers looking for a pair that sums to ${fmt(target)}`,
    caption:
      config.caption ||
      (last.found
        ? `Found after ${states.length} step(s): ${fmt(values[last.lo]!)} + ${fmt(values[last.hi]!)} = ${fmt(target)}.`
        : `The pointers met after ${states.length} step(s): no pair sums to ${fmt(target)}.`),
    legend: [
      { label: 'left and right pointer', tone: 'hot' },
      { label: 'pair found', tone: 'done' },
    ],
    sequence: 'panels',
    states,
    frames: states.map(
      (s) =>
        cells(
          values,
          (i) => (i === s.lo || i === s.hi ? (s.found ? 'done' : 'hot') : i < s.lo || i > s.hi ? 'dim' : ''),
          (i) => (i === s.lo ? 'L' : i === s.hi ? 'R' : ''),
        ) +
        note(
          `${fmt(values[s.lo]!)} + ${fmt(values[s.hi]!)} = ${fmt(s.sum)}` +
            (s.found ? ': found' : s.sum < target ? `: below ${fmt(target)}, move L right` : `: above ${fmt(target)}, move R left`),
        ),
    ),
  };
};

export interface SearchState {
  lo: number;
  hi: number;
  mid: number;
  found: boolean;
}

export const binarySearch: VizBuilder = (config) => {
  const name = 'binary-search';
  const values = sortedInput(name, config, 16);
  const target = requireNumber(name, config, 'target');
  const states: SearchState[] = [];
  let lo = 0;
  let hi = values.length - 1;
  while (lo <= hi) {
    const mid = lo + Math.floor((hi - lo) / 2);
    const found = values[mid] === target;
    states.push({ lo, hi, mid, found });
    if (found) break;
    if (values[mid]! < target) lo = mid + 1;
    else hi = mid - 1;
  }
  const last = states[states.length - 1]!;
  return {
    title: config.title || `Binary search for ${fmt(target)}`,
    caption:
      config.caption ||
      (last.found
        ? `Found at index ${last.mid} after ${states.length} probe(s); each probe halves the range.`
        : `Not present: the range emptied after ${states.length} probe(s).`),
    legend: [
      { label: 'middle probe', tone: 'hot' },
      { label: 'target', tone: 'done' },
    ],
    sequence: 'panels',
    states,
    frames: states.map(
      (s) =>
        cells(
          values,
          (i) => (i === s.mid ? (s.found ? 'done' : 'hot') : i < s.lo || i > s.hi ? 'dim' : 'cool'),
          (i) => (i === s.mid ? 'mid' : i === s.lo ? 'lo' : i === s.hi ? 'hi' : ''),
        ) + note(`range [${s.lo}, ${s.hi}], middle ${s.mid} holds ${fmt(values[s.mid]!)}${s.found ? ': found' : ''}`),
    ),
  };
};

export interface StackState {
  op: string;
  stack: string[];
  popped?: string;
}

export const stack: VizBuilder = (config) => {
  const name = 'stack';
  const ops = list(config.ops);
  if (ops.length === 0) fail(name, 'needs "ops", for example "push 3, push 5, pop"');
  if (ops.length > 16) fail(name, 'more than 16 operations will not fit. Trim the example');
  const states: StackState[] = [];
  const current: string[] = [];
  ops.forEach((op, k) => {
    const m = /^(push)\s+(.+)$|^(pop|peek)$/i.exec(op);
    if (!m) fail(name, `operation ${k + 1} is not "push <value>", "pop" or "peek": ${op}`);
    if (m[1]) {
      current.push(m[2]!.trim());
      states.push({ op: `push ${m[2]!.trim()}`, stack: [...current] });
    } else if (m[3]!.toLowerCase() === 'pop') {
      if (current.length === 0) fail(name, `pop on an empty stack at operation ${k + 1}`);
      const popped = current.pop()!;
      states.push({ op: 'pop', stack: [...current], popped });
    } else {
      if (current.length === 0) fail(name, `peek on an empty stack at operation ${k + 1}`);
      states.push({ op: 'peek', stack: [...current] });
    }
  });
  if (Math.max(...states.map((s) => s.stack.length)) > 10) fail(name, 'a stack deeper than 10 will not fit. Trim the example');
  return {
    title: config.title || 'A stack, one operation at a time',
    caption: config.caption || `${ops.length} operations; the last one in is always the first one out.`,
    legend: [{ label: 'top of the stack', tone: 'hot' }],
    sequence: 'panels',
    states,
    frames: states.map((s) => {
      const items = [...s.stack].reverse();
      const col = items.map((v, i) => `<span class="tv-viz-cell${i === 0 ? ' tv-viz-hot' : ''}"><span class="tv-viz-val">${esc(v)}</span></span>`).join('');
      return (
        `<div class="tv-viz-column">${col || '<span class="tv-viz-empty">(empty)</span>'}</div>` +
        note(s.popped !== undefined ? `pop → ${s.popped}` : s.op === 'peek' ? `peek → ${s.stack[s.stack.length - 1]}` : s.op)
      );
    }),
  };
};

export interface IntervalsState {
  current: [number, number];
  merged: [number, number][];
  action: 'start' | 'merge' | 'append';
}

export const intervals: VizBuilder = (config) => {
  const name = 'intervals';
  const parts = list(config.input);
  if (parts.length < 2) fail(name, '"input" needs at least 2 intervals, for example "1-3, 2-6, 8-10"');
  if (parts.length > 10) fail(name, 'more than 10 intervals will not fit. Trim the example');
  const input = parts.map((p) => {
    const m = /^([-+]?\d+(?:\.\d+)?)\s*(?:-|–|\.\.|to)\s*([-+]?\d+(?:\.\d+)?)$/.exec(p);
    if (!m) fail(name, `"${p}" is not an interval like "2-6"`);
    const a = Number(m[1]);
    const b = Number(m[2]);
    if (b < a) fail(name, `"${p}" ends before it starts`);
    return [a, b] as [number, number];
  });
  const sorted = [...input].sort((x, y) => x[0] - y[0] || x[1] - y[1]);
  const states: IntervalsState[] = [];
  const merged: [number, number][] = [];
  for (const iv of sorted) {
    const last = merged[merged.length - 1];
    let action: IntervalsState['action'] = 'append';
    if (!last) action = 'start';
    else if (iv[0] <= last[1]) {
      action = 'merge';
      last[1] = Math.max(last[1], iv[1]);
    }
    if (action !== 'merge') merged.push([iv[0], iv[1]]);
    states.push({ current: iv, merged: merged.map((m) => [m[0], m[1]] as [number, number]), action });
  }
  const show = (iv: [number, number]) => `${fmt(iv[0])}-${fmt(iv[1])}`;
  return {
    title: config.title || 'Merging overlapping intervals',
    caption: config.caption || `Sorted by start, ${input.length} intervals become ${merged.length}.`,
    legend: [
      { label: 'interval being placed', tone: 'hot' },
      { label: 'merged so far', tone: 'done' },
    ],
    sequence: 'panels',
    states,
    frames: states.map((s) => {
      const sortedRow = cells(sorted.map(show), (i) => (sorted[i] === s.current ? 'hot' : ''));
      const mergedRow = cells(s.merged.map(show), () => 'done');
      const verb = s.action === 'merge' ? 'overlaps the last one: extend it' : s.action === 'start' ? 'starts the result' : 'starts after the last one: append';
      return sortedRow + mergedRow + note(`${show(s.current)} ${verb}`);
    }),
  };
};

export interface HeapState {
  inserted: number;
  heap: number[];
  swaps: number;
}

function heapTree(values: readonly number[], hot: number): string {
  const levels: string[] = [];
  for (let start = 0, width = 1; start < values.length; start += width, width *= 2) {
    const row = values
      .slice(start, start + width)
      .map((v, k) => `<span class="tv-viz-node${start + k === hot ? ' tv-viz-hot' : ''}">${esc(fmt(v))}</span>`)
      .join('');
    levels.push(`<div class="tv-viz-level">${row}</div>`);
  }
  return `<div class="tv-viz-tree">${levels.join('')}</div>`;
}

export const heapTreeViz: VizBuilder = (config) => {
  const name = 'heap-tree';
  const values = numbers(name, 'input', config.input);
  if (values.length === 0) fail(name, 'needs "input", for example "5, 3, 8, 1"');
  if (values.length > 15) fail(name, 'more than 15 values will not fit. Trim the example');
  const heap: number[] = [];
  const states: (HeapState & { at: number })[] = [];
  for (const v of values) {
    heap.push(v);
    let i = heap.length - 1;
    let swaps = 0;
    while (i > 0) {
      const parent = (i - 1) >> 1;
      if (heap[parent]! <= heap[i]!) break;
      [heap[parent], heap[i]] = [heap[i]!, heap[parent]!];
      i = parent;
      swaps++;
    }
    states.push({ inserted: v, heap: [...heap], swaps, at: i });
  }
  return {
    title: config.title || 'Building a min-heap one insert at a time',
    caption: config.caption || `${values.length} inserts; each new value sifts up until its parent is smaller. The minimum, ${fmt(heap[0]!)}, ends on top.`,
    legend: [{ label: 'value just inserted', tone: 'hot' }],
    sequence: 'panels',
    states: states.map(({ inserted, heap: h, swaps }) => ({ inserted, heap: h, swaps })),
    frames: states.map((s) => heapTree(s.heap, s.at) + note(`insert ${fmt(s.inserted)}: ${s.swaps} swap(s) up`)),
  };
};

export interface PartitionState {
  lt: number;
  i: number;
  gt: number;
  values: number[];
}

export const partition: VizBuilder = (config) => {
  const name = 'partition';
  const values = numbers(name, 'input', config.input);
  if (values.length < 2) fail(name, '"input" needs at least 2 numbers');
  if (values.length > 14) fail(name, 'more than 14 values will not fit. Trim the example');
  const pivot = numberOr(name, config, 'pivot', values[0]!);
  const a = [...values];
  let lt = 0;
  let i = 0;
  let gt = a.length - 1;
  const states: PartitionState[] = [{ lt, i, gt, values: [...a] }];
  while (i <= gt) {
    if (a[i]! < pivot) {
      [a[lt], a[i]] = [a[i]!, a[lt]!];
      lt++;
      i++;
    } else if (a[i]! > pivot) {
      [a[i], a[gt]] = [a[gt]!, a[i]!];
      gt--;
    } else {
      i++;
    }
    states.push({ lt, i, gt, values: [...a] });
  }
  const last = states[states.length - 1]!;
  return {
    title: config.title || `Three-way partition around ${fmt(pivot)}`,
    caption: config.caption || `Smaller values end left of index ${last.lt}, larger ones right of index ${last.gt}, equal ones between.`,
    legend: [
      { label: 'less than the pivot', tone: 'cool' },
      { label: 'equal', tone: 'done' },
      { label: 'greater', tone: 'hot' },
    ],
    sequence: 'panels',
    states,
    frames: states.map(
      (s) =>
        cells(
          s.values,
          (k) => (k < s.lt ? 'cool' : k > s.gt ? 'hot' : k < s.i ? 'done' : ''),
          (k) => (k === s.i && s.i <= s.gt ? 'i' : ''),
        ) + note(s.i > s.gt ? 'done: every value is in its region' : `lt ${s.lt}, i ${s.i}, gt ${s.gt}`),
    ),
  };
};

export interface SplitLevel {
  depth: number;
  parts: string[][];
}

export const recursionTree: VizBuilder = (config, cls) => {
  const name = 'recursion-tree';
  let items: string[];
  if (config.input && config.input.trim() !== '') {
    items = list(config.input);
  } else {
    const n = intOr(name, config, 'n', 8);
    if (n < 1) fail(name, `"n" must be at least 1, got ${n}`);
    items = Array.from({ length: n }, (_, k) => String(k + 1));
  }
  if (items.length > 16) fail(name, 'more than 16 items will not fit. Trim the example');
  const levels: SplitLevel[] = [];
  let parts = [items];
  for (let depth = 0; ; depth++) {
    levels.push({ depth, parts });
    if (parts.every((p) => p.length <= 1)) break;
    parts = parts.flatMap((p) => (p.length <= 1 ? [p] : [p.slice(0, Math.ceil(p.length / 2)), p.slice(Math.ceil(p.length / 2))]));
  }
  return {
    title: config.title || `Splitting ${items.length} items in half until each piece is trivial`,
    caption: config.caption || `${levels.length} levels: about log₂(${items.length}) splits deep, and every level touches all ${items.length} items once.`,
    sequence: 'reveal',
    states: levels,
    stage:
      '<div class="tv-viz-column">' +
      levels
        .map((l) => `<div class="tv-viz-level ${cls(`r${l.depth}`)}">` + l.parts.map((p) => `<span class="tv-viz-node">${esc(p.join(' '))}</span>`).join('') + '</div>')
        .join('') +
      '</div>',
  };
};

export interface ListState {
  slow: number;
  fast: number | null;
  met: boolean;
}

export const linkedList: VizBuilder = (config) => {
  const name = 'linked-list';
  const nodes = list(config.input);
  if (nodes.length < 3 || nodes.length > 10) fail(name, `needs 3 to 10 nodes, has ${nodes.length}`);
  let cycle: number | null = null;
  if (config.cycle !== undefined && config.cycle.trim() !== '' && config.cycle.trim() !== 'none') {
    cycle = intOr(name, config, 'cycle', 0);
    if (cycle < 0 || cycle >= nodes.length) fail(name, `"cycle" must be a node index from 0 to ${nodes.length - 1}, got ${cycle}`);
  }
  const next = (k: number): number | null => (k + 1 < nodes.length ? k + 1 : cycle);
  const states: ListState[] = [{ slow: 0, fast: 0, met: false }];
  let slow = 0;
  let fast: number | null = 0;
  for (let guard = 0; guard < 4 * nodes.length; guard++) {
    const f1: number | null = fast === null ? null : next(fast);
    const f2: number | null = f1 === null ? null : next(f1);
    if (f2 === null) {
      states.push({ slow, fast: null, met: false });
      break;
    }
    slow = next(slow)!;
    fast = f2;
    const met = slow === fast;
    states.push({ slow, fast, met });
    if (met) break;
  }
  const last = states[states.length - 1]!;
  return {
    title: config.title || (cycle === null ? 'A linked list, walked by a slow and a fast pointer' : 'A linked list with a cycle'),
    caption:
      config.caption || (last.met ? `The fast pointer laps the slow one at "${nodes[last.slow]}": there is a cycle.` : 'The fast pointer runs off the end: no cycle.'),
    legend: [
      { label: 'slow (one step)', tone: 'cool' },
      { label: 'fast (two steps)', tone: 'hot' },
      { label: 'they meet', tone: 'done' },
    ],
    sequence: 'panels',
    states,
    frames: states.map((s) => {
      const row = nodes
        .map((v, k) => {
          const tone = s.met && k === s.slow ? 'done' : k === s.fast ? 'hot' : k === s.slow ? 'cool' : '';
          const marks = [k === s.slow ? 'S' : '', k === s.fast ? 'F' : ''].join('');
          return (
            `<span class="tv-viz-cell${tone ? ` tv-viz-${tone}` : ''}"><span class="tv-viz-val">${esc(v)}</span>` +
            `<span class="tv-viz-mark">${esc(marks)}</span></span>` +
            (k + 1 < nodes.length ? '<span class="tv-viz-arrow">→</span>' : '')
          );
        })
        .join('');
      const tail = cycle === null ? '<span class="tv-viz-arrow">→ null</span>' : `<span class="tv-viz-arrow">↩ ${esc(nodes[cycle]!)}</span>`;
      return (
        `<div class="tv-viz-row">${row}${tail}</div>` +
        note(s.met ? 'slow and fast meet' : s.fast === null ? 'fast reached the end' : `slow at ${nodes[s.slow]}, fast at ${nodes[s.fast]}`)
      );
    }),
  };
};
