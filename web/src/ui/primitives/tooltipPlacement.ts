// Keeps a tooltip inside the box that would clip it: the nearest ancestor that hides its
// overflow, or the window.
export const EDGE_MARGIN = 6;

export interface Span {
  left: number;
  right: number;
}

// The horizontal shift that brings `tip` inside `bounds` (already inset by the margin): right by
// the overhang on the left, left by the overhang on the right, 0 when it fits.
export function tooltipShift(tip: Span, bounds: Span): number {
  if (tip.left < bounds.left) return bounds.left - tip.left;
  if (tip.right > bounds.right) return bounds.right - tip.right;
  return 0;
}

function clips(style: CSSStyleDeclaration): boolean {
  return [style.overflow, style.overflowX].some((v) => v === 'hidden' || v === 'clip');
}

// The span a tooltip may use, for an element in the page.
export function tooltipBounds(el: Element, win: Window = window): Span {
  for (let p = el.parentElement; p; p = p.parentElement) {
    if (clips(win.getComputedStyle(p))) {
      const r = p.getBoundingClientRect();
      return { left: r.left + EDGE_MARGIN, right: r.right - EDGE_MARGIN };
    }
  }
  return { left: EDGE_MARGIN, right: win.innerWidth - EDGE_MARGIN };
}
