// Diagrams described by a few "key: value" lines, rendered into a static figure and a style
// sheet whose keyframes step through the states. Every class and animation name carries the
// instance id, so sheets of different diagrams never touch each other.
import { binarySearch, heapTreeViz, intervals, linkedList, partition, recursionTree, slidingWindow, stack, twoPointers } from './sequences';
import { flow, funnel, hashBuckets, prefixSums, timeline, tree, waterfall } from './charts';
import { cssNum, esc, STEP_SECONDS, VizError, vizId, type Sequence, type VizBuilder, type VizModel } from './common';

export { VizError, vizId, hash31, STEP_SECONDS } from './common';

export const VISUALIZERS: Record<string, VizBuilder> = {
  'sliding-window': slidingWindow,
  'two-pointers': twoPointers,
  'binary-search': binarySearch,
  'hash-buckets': hashBuckets,
  'prefix-sums': prefixSums,
  stack,
  intervals,
  'heap-tree': heapTreeViz,
  partition,
  'recursion-tree': recursionTree,
  'linked-list': linkedList,
  funnel,
  flow,
  waterfall,
  tree,
  timeline,
};

export interface RenderedViz {
  id: string;
  html: string;
  css: string;
  states: unknown[];
  sequence: Sequence;
  stepSeconds: number;
  durationSeconds: number;
}

export function buildViz(name: string, config: Record<string, string>, id: string): VizModel {
  const builder = Object.prototype.hasOwnProperty.call(VISUALIZERS, name) ? VISUALIZERS[name] : undefined;
  if (!builder) throw new VizError(`unknown visualizer "${name}". Available: ${Object.keys(VISUALIZERS).join(', ')}`);
  return builder(config, (suffix) => `${id}-${suffix}`);
}

// Throws a VizError ("viz <name>: …") for a configuration that cannot be drawn.
export function renderViz(name: string, config: Record<string, string>, index: number): RenderedViz {
  const id = vizId(name, config, index);
  const model = buildViz(name, config, id);
  if (model.states.length === 0) throw new VizError(`viz ${name}: nothing to show`);
  const step = STEP_SECONDS[model.sequence];
  const n = model.states.length;
  const total = Number((n * step).toFixed(3));
  const sel = (suffix: string) => `.${id} .${id}-${suffix}`;
  const css: string[] = [];
  let stage: string;
  if (model.sequence === 'reveal') {
    stage = model.stage ?? '';
    const all: string[] = [];
    for (let k = 0; k < n; k++) {
      const at = cssNum((k / n) * 100);
      css.push(`${sel(`r${k}`)}{animation:${id}-r${k} ${total}s step-end infinite}`);
      css.push(k === 0 ? `@keyframes ${id}-r${k}{0%{opacity:1}100%{opacity:1}}` : `@keyframes ${id}-r${k}{0%{opacity:0}${at}%{opacity:1}100%{opacity:1}}`);
      all.push(sel(`r${k}`));
    }
    css.push(`@media (prefers-reduced-motion: reduce){${all.join(',')}{animation:none;opacity:1}}`);
  } else {
    const frames = model.frames ?? [];
    stage = frames.map((f, k) => `<div class="tv-viz-frame ${id}-f ${id}-f${k}${k === frames.length - 1 ? ` ${id}-last` : ''}">${f}</div>`).join('');
    css.push(`${sel('f')}{opacity:0;animation:${id}-show ${total}s step-end infinite}`);
    for (let k = 1; k < n; k++) css.push(`${sel(`f${k}`)}{animation-delay:${cssNum(k * step)}s}`);
    css.push(`@keyframes ${id}-show{0%{opacity:1}${cssNum(100 / n)}%{opacity:0}100%{opacity:0}}`);
    css.push(`@media (prefers-reduced-motion: reduce){${sel('f')}{animation:none}${sel('last')}{opacity:1}}`);
  }
  for (const [suffix, size] of Object.entries(model.sizes ?? {})) {
    const rules: string[] = [];
    if (size.left !== undefined) rules.push(`left:${cssNum(size.left)}%`);
    if (size.width !== undefined) rules.push(`width:${cssNum(size.width)}%`);
    if (rules.length && /^[a-z0-9]+$/i.test(suffix)) css.push(`${sel(suffix)}{${rules.join(';')}}`);
  }
  if (model.columns !== undefined) css.push(`${sel('grid')}{grid-template-columns:repeat(${Math.trunc(model.columns)},minmax(0,1fr))}`);

  const legend = model.legend?.length
    ? `<ul class="tv-viz-legend">${model.legend.map((l) => `<li><span class="tv-viz-swatch tv-viz-${l.tone}"></span>${esc(l.label)}</li>`).join('')}</ul>`
    : '';
  const html =
    `<figure class="tv-viz ${id}" data-viz="${esc(name)}" aria-label="${esc(model.title)}">` +
    `<div class="tv-viz-title">${esc(model.title)}</div>` +
    `<div class="tv-viz-stage tv-viz-${model.sequence}">${stage}</div>` +
    legend +
    `<figcaption class="tv-viz-caption">${esc(model.caption)}</figcaption>` +
    '</figure>';
  return { id, html, css: css.join('\n'), states: model.states, sequence: model.sequence, stepSeconds: step, durationSeconds: total };
}
