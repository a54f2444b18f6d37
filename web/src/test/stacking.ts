// Which of two overlapping things the web view paints on top, for tests of layered pieces
// (dialogs, popovers, menus, tooltips, toasts) in the DOM test environment, which has style
// sheets but no layout or painting. The program's style sheets are put into the page so their
// z-index values apply; `clickThrough` then clicks what a user's pointer would reach.
//
// The model covers what those pieces use: each is portalled to the body, and its outermost
// ancestor with a z-index decides its level in the page's stacking context; at equal levels the
// one later in the document is on top.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { UserEvent } from '@testing-library/user-event';

// The tests' style sheets keep their class names as written (non-scoped CSS modules).
const SRC = join(dirname(fileURLToPath(import.meta.url)), '..');
const sheet = (path: string) => readFileSync(join(SRC, path), 'utf8');
const PROGRAM_SHEETS = ['ui/tokens.css', 'ui/primitives/primitives.module.css', 'ui/toast/toast.module.css'].map(sheet);

// Puts the style sheets into the page; the returned function takes them out again.
// `extra` names further sheets by their path under src/.
export function installStyles(...extra: string[]): () => void {
  const styles = [...PROGRAM_SHEETS, ...extra.map(sheet)].map((text) => {
    const style = document.createElement('style');
    style.textContent = text;
    document.head.appendChild(style);
    return style;
  });
  return () => styles.forEach((s) => s.remove());
}

// A z-index as the page computes it, custom properties resolved.
function zIndexOf(el: Element): number | null {
  let value = getComputedStyle(el).zIndex.trim();
  for (let depth = 0; depth < 8; depth++) {
    const ref = /^var\(\s*(--[\w-]+)\s*(?:,\s*(.+))?\)$/.exec(value);
    if (!ref) break;
    const name = ref[1]!;
    value = getComputedStyle(el).getPropertyValue(name).trim() || getComputedStyle(document.documentElement).getPropertyValue(name).trim() || (ref[2] ?? '').trim();
  }
  if (value === '' || value === 'auto') return null;
  const n = Number(value);
  if (!Number.isFinite(n)) throw new Error(`unreadable z-index "${value}" on ${el.tagName}.${el.className}`);
  return n;
}

// The element that carries `el`'s level in the page: its outermost ancestor with a z-index.
function levelOf(el: Element): { root: Element; z: number } {
  let level: { root: Element; z: number } = { root: el, z: 0 };
  for (let node: Element | null = el; node && node !== document.body; node = node.parentElement) {
    const z = zIndexOf(node);
    if (z !== null) level = { root: node, z };
  }
  return level;
}

// True when the web view paints `a` over `b` where the two overlap.
export function paintsAbove(a: Element, b: Element): boolean {
  const la = levelOf(a);
  const lb = levelOf(b);
  if (la.z !== lb.z) return la.z > lb.z;
  if (la.root === lb.root) return !!(b.compareDocumentPosition(a) & Node.DOCUMENT_POSITION_FOLLOWING) || b.contains(a);
  return !!(lb.root.compareDocumentPosition(la.root) & Node.DOCUMENT_POSITION_FOLLOWING);
}

// Full-window layers (a dialog's backdrop, say) cover whatever they are above.
function coversTheWindow(el: Element): boolean {
  const s = getComputedStyle(el);
  if (s.position !== 'fixed' || s.pointerEvents === 'none' || s.display === 'none') return false;
  const zero = (v: string) => /^0(px)?$/.test(v.trim());
  return zero(s.getPropertyValue('inset')) || ['top', 'right', 'bottom', 'left'].every((side) => zero(s.getPropertyValue(side)));
}

// What the pointer reaches at `target`: the target, or a full-window layer painted over it.
export function topmostAt(target: Element): Element {
  let top = target;
  for (const layer of document.body.querySelectorAll('*')) {
    if (layer === target || layer.contains(target) || !coversTheWindow(layer)) continue;
    if (paintsAbove(layer, top)) top = layer;
  }
  return top;
}

// Clicks where `target` is on the screen: what is painted there gets the click.
export async function clickThrough(user: UserEvent, target: Element): Promise<Element> {
  const reached = topmostAt(target);
  await user.click(reached);
  return reached;
}
