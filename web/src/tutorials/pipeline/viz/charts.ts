// Visualisers of tables, bars and trees: each state reveals one more part of the picture.
import { esc, fail, fmt, hash31, intOr, list, numberOr, numbers, parseNumber, requireNumber, withUnit, type SizeRule, type VizBuilder } from './common';

function lastNumber(name: string, key: string, part: string): { label: string; value: number } {
  const m = /^(.*?)[\s:=]+([-+]?[\d_.,]+%?)$/.exec(part.trim());
  if (!m || m[1]!.trim() === '') fail(name, `"${part.trim()}" in "${key}" is not "<label> <number>"`);
  return { label: m[1]!.trim(), value: parseNumber(name, key, m[2]!.replace(/,/g, '').replace(/%$/, '')) };
}

export interface BucketState {
  key: string;
  bucket: number;
  depth: number;
}

export const hashBuckets: VizBuilder = (config, cls) => {
  const name = 'hash-buckets';
  const keys = list(config.keys);
  if (keys.length === 0) fail(name, 'needs "keys", for example "ada, bob, cy"');
  if (keys.length > 14) fail(name, 'more than 14 keys will not fit. Trim the example');
  const buckets = intOr(name, config, 'buckets', 5);
  if (buckets < 1 || buckets > 12) fail(name, `"buckets" must be between 1 and 12, got ${buckets}`);
  const keyLabel = config.keyLabel || 'key';
  const hotLabel = config.hotLabel || 'collision';
  const chains: string[][] = Array.from({ length: buckets }, () => []);
  const states: BucketState[] = keys.map((key) => {
    const bucket = hash31(key) % buckets;
    chains[bucket]!.push(key);
    return { key, bucket, depth: chains[bucket]!.length - 1 };
  });
  const collisions = chains.filter((c) => c.length > 1).length;
  const rows = chains.map((chain, b) => {
    const chips = chain
      .map((key) => {
        const k = keys.indexOf(key);
        const st = states[k]!;
        return `<span class="tv-viz-cell${st.depth > 0 ? ' tv-viz-hot' : ''} ${cls(`r${k}`)}"><span class="tv-viz-val">${esc(key)}</span></span>`;
      })
      .join('');
    return `<div class="tv-viz-row"><span class="tv-viz-mark">bucket ${b}</span>${chips}</div>`;
  });
  return {
    title: config.title || `${keys.length} ${keyLabel}s hashed into ${buckets} buckets`,
    caption: config.caption || `${collisions} bucket(s) hold more than one ${keyLabel}: a lookup there walks the chain instead of taking one step.`,
    legend: [
      { label: keyLabel, tone: 'cool' },
      { label: hotLabel, tone: 'hot' },
    ],
    sequence: 'reveal',
    states,
    stage: `<div class="tv-viz-column">${rows.join('')}</div>`,
  };
};

export interface PrefixState {
  i: number;
  value: number;
  total: number;
}

export const prefixSums: VizBuilder = (config, cls) => {
  const name = 'prefix-sums';
  const input = numbers(name, 'input', config.input);
  if (input.length < 2) fail(name, '"input" needs at least 2 numbers');
  if (input.length > 12) fail(name, 'more than 12 values will not fit. Trim the example');
  const values = [...input];
  // Range updates first, through a difference array: "1-3 +2" adds 2 to indexes 1..3.
  const diff = new Array<number>(values.length + 1).fill(0);
  for (const op of list(config.ops)) {
    const m = /^(\d+)\s*-\s*(\d+)\s+([-+]?\d+(?:\.\d+)?)$/.exec(op);
    if (!m) fail(name, `"${op}" in "ops" is not "<from>-<to> <+value>"`);
    const l = Number(m[1]);
    const r = Number(m[2]);
    if (r < l || r >= values.length) fail(name, `"${op}" in "ops" is outside indexes 0 to ${values.length - 1}`);
    diff[l]! += Number(m[3]);
    diff[r + 1]! -= Number(m[3]);
  }
  let run = 0;
  for (let i = 0; i < values.length; i++) {
    run += diff[i]!;
    values[i]! += run;
  }
  const from = intOr(name, config, 'from', 1);
  const to = intOr(name, config, 'to', values.length - 2);
  if (from < 0 || to >= values.length || from > to) fail(name, `"from" and "to" must satisfy 0 ≤ from ≤ to ≤ ${values.length - 1}`);
  const states: (PrefixState | { from: number; to: number; sum: number })[] = [];
  let total = 0;
  values.forEach((value, i) => {
    total += value;
    states.push({ i, value, total });
  });
  const prefix = (k: number) => values.slice(0, k).reduce((a, b) => a + b, 0);
  const sum = prefix(to + 1) - prefix(from);
  states.push({ from, to, sum });
  const rows = values
    .map(
      (v, i) => `<tr class="${cls(`r${i}`)}${i >= from && i <= to ? ' tv-viz-cool' : ''}"><td>${i}</td><td>${esc(fmt(v))}</td><td>${esc(fmt(prefix(i + 1)))}</td></tr>`,
    )
    .join('');
  const k = values.length;
  return {
    title: config.title || 'A running total, then any range sum in one subtraction',
    caption: config.caption || `sum[${from}..${to}] = P[${to + 1}] − P[${from}] = ${fmt(prefix(to + 1))} − ${fmt(prefix(from))} = ${fmt(sum)}.`,
    legend: [{ label: `the range ${from}..${to}`, tone: 'cool' }],
    sequence: 'reveal',
    states,
    stage:
      `<table class="tv-viz-table"><thead><tr><th>i</th><th>value</th><th>running total</th></tr></thead><tbody>${rows}</tbody></table>` +
      `<p class="tv-viz-note ${cls(`r${k}`)}">${esc(`P[${to + 1}] − P[${from}] = ${fmt(sum)}`)}</p>`,
  };
};

export interface BarState {
  label: string;
  value: number;
}

export const funnel: VizBuilder = (config, cls) => {
  const name = 'funnel';
  const stages = list(config.stages).map((p) => lastNumber(name, 'stages', p));
  if (stages.length < 2) fail(name, '"stages" needs at least 2 stages, for example "Visit 1000, Sign up 120"');
  if (stages.length > 8) fail(name, 'more than 8 stages will not fit. Trim the example');
  if (stages.some((s) => s.value < 0)) fail(name, 'stage counts cannot be negative');
  const unit = config.unit ?? '';
  const max = Math.max(...stages.map((s) => s.value)) || 1;
  const sizes: Record<string, SizeRule> = {};
  const rows = stages.map((s, k) => {
    const width = (s.value / max) * 100;
    sizes[`s${k}`] = { width, left: (100 - width) / 2 };
    const prev = stages[k - 1];
    const rate = prev && prev.value > 0 ? ` · ${fmt(Math.round((s.value / prev.value) * 1000) / 10)}%` : '';
    return (
      `<div class="tv-viz-barrow ${cls(`r${k}`)}"><span class="tv-viz-label">${esc(s.label)}</span>` +
      `<span class="tv-viz-track"><span class="tv-viz-bar ${cls(`s${k}`)}"></span></span>` +
      `<span class="tv-viz-figure">${esc(`${withUnit(fmt(s.value), unit)}${rate}`)}</span></div>`
    );
  });
  const first = stages[0]!;
  const last = stages[stages.length - 1]!;
  return {
    title: config.title || `Conversion through ${stages.length} stages`,
    caption:
      config.caption ||
      `${withUnit(fmt(first.value), unit)} in, ${withUnit(fmt(last.value), unit)} out: ${first.value > 0 ? fmt(Math.round((last.value / first.value) * 1000) / 10) : '0'}% end to end. Find the biggest drop before guessing at causes.`,
    sequence: 'reveal',
    states: stages as BarState[],
    stage: `<div class="tv-viz-column">${rows.join('')}</div>`,
    sizes,
  };
};

export interface FlowState {
  at: number;
  node: string;
}

export const flow: VizBuilder = (config, cls) => {
  const name = 'flow';
  const nodes = list(config.nodes);
  if (nodes.length < 2) fail(name, '"nodes" needs at least 2 nodes, for example "Client, API, DB"');
  if (nodes.length > 16) fail(name, 'more than 16 nodes will not fit. Trim the example');
  const columns = intOr(name, config, 'columns', Math.min(nodes.length, 8));
  if (columns < 1 || columns > 8) fail(name, `"columns" must be between 1 and 8, got ${columns}`);
  const marker = config.markerLabel || 'request';
  const states: FlowState[] = nodes.map((node, at) => ({ at, node }));
  return {
    title: config.title || `A ${marker} through ${nodes.length} tiers`,
    caption: config.caption || `${nodes.join(' → ')}: every hop adds latency and a place to fail.`,
    legend: [{ label: marker, tone: 'hot' }],
    sequence: 'panels',
    states,
    columns,
    frames: states.map(
      (s) =>
        `<div class="tv-viz-grid ${cls('grid')}">` +
        nodes
          .map(
            (n, k) =>
              `<span class="tv-viz-node${k === s.at ? ' tv-viz-hot' : k < s.at ? ' tv-viz-done' : ''}">${esc(n)}${k === s.at ? `<span class="tv-viz-mark">${esc(marker)}</span>` : ''}</span>`,
          )
          .join('') +
        '</div>',
    ),
  };
};

export interface WaterfallState {
  label: string;
  from: number;
  to: number;
  kind: 'start' | 'up' | 'down' | 'total';
}

export const waterfall: VizBuilder = (config, cls) => {
  const name = 'waterfall';
  const start = requireNumber(name, config, 'start');
  const startLabel = config.startLabel || 'Opening';
  const items = list(config.items).map((p) => lastNumber(name, 'items', p));
  if (items.length === 0) fail(name, 'needs "items", for example "Price +12, Volume -5"');
  if (items.length > 10) fail(name, 'more than 10 items will not fit. Trim the example');
  const totalLabel = config.total || 'Closing';
  const unit = config.unit ?? '';
  const states: WaterfallState[] = [{ label: startLabel, from: 0, to: start, kind: 'start' }];
  let level = start;
  for (const item of items) {
    states.push({ label: item.label, from: level, to: level + item.value, kind: item.value >= 0 ? 'up' : 'down' });
    level += item.value;
  }
  states.push({ label: totalLabel, from: 0, to: level, kind: 'total' });
  const lo = Math.min(0, ...states.flatMap((s) => [s.from, s.to]));
  const hi = Math.max(0, ...states.flatMap((s) => [s.from, s.to]));
  const span = hi - lo || 1;
  const sizes: Record<string, SizeRule> = {};
  const rows = states.map((s, k) => {
    const a = Math.min(s.from, s.to);
    const b = Math.max(s.from, s.to);
    sizes[`s${k}`] = { left: ((a - lo) / span) * 100, width: Math.max(((b - a) / span) * 100, 0.5) };
    const tone = s.kind === 'up' ? 'done' : s.kind === 'down' ? 'hot' : 'cool';
    const shown = s.kind === 'start' || s.kind === 'total' ? fmt(s.to) : `${s.to - s.from >= 0 ? '+' : '−'}${fmt(Math.abs(s.to - s.from))}`;
    return (
      `<div class="tv-viz-barrow ${cls(`r${k}`)}"><span class="tv-viz-label">${esc(s.label)}</span>` +
      `<span class="tv-viz-track"><span class="tv-viz-bar tv-viz-${tone} ${cls(`s${k}`)}"></span></span>` +
      `<span class="tv-viz-figure">${esc(withUnit(shown, unit))}</span></div>`
    );
  });
  return {
    title: config.title || `From ${withUnit(fmt(start), unit)} to ${withUnit(fmt(level), unit)}`,
    caption:
      config.caption ||
      `${startLabel} ${withUnit(fmt(start), unit)}, ${items.length} movement(s), ${totalLabel.toLowerCase()} ${withUnit(fmt(level), unit)}: the bars add up.`,
    legend: [
      { label: 'increase', tone: 'done' },
      { label: 'decrease', tone: 'hot' },
    ],
    sequence: 'reveal',
    states,
    stage: `<div class="tv-viz-column">${rows.join('')}</div>`,
    sizes,
  };
};

export interface TreeState {
  depth: number;
  nodes: string[];
}

export const tree: VizBuilder = (config, cls) => {
  const name = 'tree';
  const edges = list(config.edges, /;|\n/).map((e) => {
    const parts = e.split('>').map((p) => p.trim());
    if (parts.length !== 2 || !parts[0] || !parts[1]) fail(name, `"${e}" is not "Parent > Child"`);
    return [parts[0], parts[1]] as [string, string];
  });
  if (edges.length === 0) fail(name, 'needs "edges", for example "Profit > Revenue; Profit > Cost"');
  if (edges.length > 20) fail(name, 'more than 20 edges will not fit. Trim the example');
  const parent = new Map<string, string>();
  const children = new Map<string, string[]>();
  const order: string[] = [];
  const see = (n: string) => {
    if (!order.includes(n)) order.push(n);
  };
  for (const [p, c] of edges) {
    see(p);
    see(c);
    if (p === c) fail(name, `"${p}" cannot be its own child`);
    const had = parent.get(c);
    if (had !== undefined) fail(name, `"${c}" has two parents ("${had}" and "${p}"); an issue tree gives each node one`);
    parent.set(c, p);
    children.set(p, [...(children.get(p) ?? []), c]);
  }
  const roots = order.filter((n) => !parent.has(n));
  if (roots.length !== 1) fail(name, roots.length === 0 ? 'the edges form a loop: no root' : `needs one root, has ${roots.length}: ${roots.join(', ')}`);
  const root = roots[0]!;
  const states: TreeState[] = [];
  const depthOf = new Map<string, number>();
  let level = [root];
  const seen = new Set<string>([root]);
  while (level.length) {
    states.push({ depth: states.length, nodes: level });
    for (const n of level) depthOf.set(n, states.length - 1);
    const next: string[] = [];
    for (const n of level) {
      for (const c of children.get(n) ?? []) {
        if (seen.has(c)) fail(name, 'the edges form a loop');
        seen.add(c);
        next.push(c);
      }
    }
    level = next;
  }
  if (seen.size !== order.length) fail(name, 'the edges form a loop');
  const draw = (n: string): string => {
    const kids = children.get(n) ?? [];
    return `<li class="${cls(`r${depthOf.get(n)!}`)}"><span class="tv-viz-node">${esc(n)}</span>` + (kids.length ? `<ul>${kids.map(draw).join('')}</ul>` : '') + '</li>';
  };
  return {
    title: config.title || `Breaking "${root}" down`,
    caption: config.caption || `${order.length} nodes over ${states.length} levels; each branch splits its parent without overlap.`,
    sequence: 'reveal',
    states,
    stage: `<ul class="tv-viz-issue">${draw(root)}</ul>`,
  };
};

export interface PhaseState {
  label: string;
  start: number;
  length: number;
}

export const timeline: VizBuilder = (config, cls) => {
  const name = 'timeline';
  const steps = list(config.steps).map((p) => lastNumber(name, 'steps', p));
  if (steps.length < 2) fail(name, '"steps" needs at least 2 phases, for example "Clarify 5, Design 20"');
  if (steps.length > 10) fail(name, 'more than 10 phases will not fit. Trim the example');
  if (steps.some((s) => s.value <= 0)) fail(name, 'every phase needs a positive length');
  const unit = config.unit || 'm';
  const total = steps.reduce((a, s) => a + s.value, 0);
  const split = config.split === undefined || config.split.trim() === '' ? null : numberOr(name, config, 'split', 0);
  if (split !== null && (split <= 0 || split >= total)) fail(name, `"split" must lie inside the ${withUnit(fmt(total), unit)} timeline`);
  const states: PhaseState[] = [];
  let at = 0;
  for (const s of steps) {
    states.push({ label: s.label, start: at, length: s.value });
    at += s.value;
  }
  const sizes: Record<string, SizeRule> = {};
  const bars = states.map((s, k) => {
    sizes[`s${k}`] = { left: (s.start / total) * 100, width: (s.length / total) * 100 };
    return `<span class="tv-viz-phase ${cls(`s${k}`)} ${cls(`r${k}`)}"><span class="tv-viz-val">${esc(s.label)}</span><span class="tv-viz-mark">${esc(withUnit(fmt(s.length), unit))}</span></span>`;
  });
  if (split !== null) sizes.split = { left: (split / total) * 100 };
  return {
    title: config.title || `${withUnit(fmt(total), unit)}, phase by phase`,
    caption:
      config.caption ||
      `${steps.length} phases in ${withUnit(fmt(total), unit)}` +
        (split !== null ? `; the line at ${withUnit(fmt(split), unit)} is where the first half should end.` : ', drawn to proportion.'),
    sequence: 'reveal',
    states,
    stage:
      `<div class="tv-viz-timeline">${bars.join('')}` +
      (split !== null ? `<span class="tv-viz-split ${cls('split')}"><span class="tv-viz-mark">${esc(withUnit(fmt(split), unit))}</span></span>` : '') +
      '</div>',
    sizes,
  };
};
