// What a drawing says in words: the labelled shapes are the components, arrows and lines
// between them the connections, and written remarks the notes. The grader reads this beside
// the picture, and a stored design turn keeps it as its answer.

// The attributes of a canvas element that are read here; the canvas reports many more.
export interface CanvasElementLike {
  id: string;
  type: string;
  isDeleted?: boolean;
  text?: string | null;
  originalText?: string | null;
  label?: { text?: string | null } | null;
  boundElements?: readonly { type: string; id: string }[] | null;
  containerId?: string | null;
  startBinding?: { elementId?: string | null } | null;
  endBinding?: { elementId?: string | null } | null;
  customData?: Record<string, unknown> | null;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface CanvasSummary {
  elementSummary: string;
  notesAndComments: string;
  components: string[];
  connections: string[];
}

export const EMPTY_CANVAS_SUMMARY = '(Empty canvas)';
export const UNLABELLED_CANVAS_SUMMARY = '(Shapes drawn, but no readable labels; grade from the diagram image.)';

const SHAPE_TYPES = new Set(['rectangle', 'ellipse', 'diamond', 'embeddable', 'frame']);
const LINK_TYPES = new Set(['arrow', 'line']);
const MAX_LISTED = 40;
const MAX_NOTES = 30;
// A free text up to this long, without a sentence in it, names a component.
const SHORT_TEXT = 40;
const UNBOUND = '…';
const NOTE_WORDS = ['assume', 'trade-off', 'tradeoff', 'scale', 'fail', 'latency', 'throughput', 'note:'];

function clean(value: unknown): string {
  return typeof value === 'string' ? value.replace(/\s+/g, ' ').trim() : '';
}

// The text as typed comes before the text as shown: the canvas breaks a label that does not fit
// its box inside words ("Authenticat" / "ion"), and only the typed text reads as the name.
function ownLabel(el: CanvasElementLike): string {
  return clean(el.originalText) || clean(el.text) || clean(el.label?.text);
}

export function isLive<T extends { isDeleted?: boolean }>(el: T): boolean {
  return el.isDeleted !== true;
}

function hasSentenceEnd(text: string): boolean {
  return /[.!?](\s|$)/.test(text);
}

function isFreeText(el: CanvasElementLike): boolean {
  return el.type === 'text' && !el.containerId;
}

// Adds to `list` unless the same text (in any case) is there already.
function addUnique(list: string[], seen: Set<string>, text: string): void {
  const key = text.toLowerCase();
  if (text === '' || seen.has(key)) return;
  seen.add(key);
  list.push(text);
}

export function summarizeCanvasElements(elements: readonly CanvasElementLike[]): CanvasSummary {
  const live = elements.filter(isLive);
  const byId = new Map(live.map((el) => [el.id, el]));

  const labelOf = (el: CanvasElementLike | undefined): string => {
    if (!el) return '';
    const own = ownLabel(el);
    if (own) return own;
    for (const bound of el.boundElements ?? []) {
      if (bound.type !== 'text') continue;
      const text = byId.get(bound.id);
      const label = text ? ownLabel(text) : '';
      if (label) return label;
    }
    return '';
  };

  const components: string[] = [];
  const componentKeys = new Set<string>();
  for (const el of live) {
    if (SHAPE_TYPES.has(el.type)) addUnique(components, componentKeys, labelOf(el));
  }
  for (const el of live) {
    if (!isFreeText(el)) continue;
    const text = labelOf(el);
    if (text.length <= SHORT_TEXT && !hasSentenceEnd(text)) addUnique(components, componentKeys, text);
  }

  const connections: string[] = [];
  const connectionKeys = new Set<string>();
  for (const el of live) {
    if (!LINK_TYPES.has(el.type)) continue;
    const start = labelOf(el.startBinding?.elementId ? byId.get(el.startBinding.elementId) : undefined) || UNBOUND;
    const end = labelOf(el.endBinding?.elementId ? byId.get(el.endBinding.elementId) : undefined) || UNBOUND;
    const label = labelOf(el);
    if (start === UNBOUND && end === UNBOUND) {
      if (label) addUnique(connections, connectionKeys, label);
      continue;
    }
    addUnique(connections, connectionKeys, `${start} → ${end}${label ? ` (${label})` : ''}`);
  }

  const notes: string[] = [];
  // A note that repeats a component says nothing new.
  const noteKeys = new Set(componentKeys);
  for (const el of live) {
    const data = el.customData;
    addUnique(notes, noteKeys, clean(data?.comment) || clean(data?.note) || clean(data?.text));
    if (!isFreeText(el)) continue;
    const text = labelOf(el);
    const lower = text.toLowerCase();
    if (text.length > SHORT_TEXT || hasSentenceEnd(text) || NOTE_WORDS.some((w) => lower.includes(w))) {
      addUnique(notes, noteKeys, text);
    }
  }

  const sections: string[] = [];
  if (components.length > 0) sections.push(['Components:', ...components.slice(0, MAX_LISTED).map((c) => `- ${c}`)].join('\n'));
  if (connections.length > 0) sections.push(['Connections:', ...connections.slice(0, MAX_LISTED).map((c) => `- ${c}`)].join('\n'));
  let elementSummary = sections.join('\n\n');
  if (elementSummary === '') elementSummary = live.length > 0 ? UNLABELLED_CANVAS_SUMMARY : EMPTY_CANVAS_SUMMARY;

  return {
    elementSummary,
    notesAndComments: notes
      .slice(0, MAX_NOTES)
      .map((note, i) => `${i + 1}. ${note}`)
      .join('\n'),
    components,
    connections,
  };
}

// Where an element lies.
export interface ElementGeometry {
  isDeleted?: boolean;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface ElementBounds {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

// The box around the live elements; all zeros when there are none.
export function elementBounds(elements: readonly ElementGeometry[]): ElementBounds {
  const live = elements.filter(isLive);
  if (live.length === 0) return { minX: 0, minY: 0, maxX: 0, maxY: 0 };
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const el of live) {
    minX = Math.min(minX, el.x, el.x + el.width);
    minY = Math.min(minY, el.y, el.y + el.height);
    maxX = Math.max(maxX, el.x, el.x + el.width);
    maxY = Math.max(maxY, el.y, el.y + el.height);
  }
  return { minX, minY, maxX, maxY };
}

export interface ViewState {
  scrollX?: number;
  scrollY?: number;
  width?: number;
  height?: number;
  zoom?: { value?: number } | number;
}

// The scene point at the middle of what the user sees.
export function viewportCenter(view: ViewState): { x: number; y: number } {
  const rawZoom = typeof view.zoom === 'number' ? view.zoom : view.zoom?.value;
  const zoom = rawZoom && Number.isFinite(rawZoom) && rawZoom > 0 ? rawZoom : 1;
  const width = view.width && view.width > 0 ? view.width : 800;
  const height = view.height && view.height > 0 ? view.height : 600;
  return {
    x: -(view.scrollX ?? 0) + width / 2 / zoom,
    y: -(view.scrollY ?? 0) + height / 2 / zoom,
  };
}

// Copies of `elements` moved so that the middle of their box lands on `center`.
export function centerElementsAt<T extends ElementGeometry>(elements: readonly T[], center: { x: number; y: number }): T[] {
  const box = elementBounds(elements);
  const dx = center.x - (box.minX + box.maxX) / 2;
  const dy = center.y - (box.minY + box.maxY) / 2;
  return elements.map((el) => ({ ...el, x: el.x + dx, y: el.y + dy }));
}
