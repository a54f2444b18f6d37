import { POPOVER_WRAPPER_SELECTOR } from '../../app'; // Pure geometry shared by the overlay pages.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface SelectionCoords {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type HitRect = [x: number, y: number, width: number, height: number];

// Margin around every interactive element, so a click on its very edge is not lost.
export const HIT_MARGIN = 2;
export const MIN_SELECTION = 10;

// The box spanned by two points.
export function spanBox(ax: number, ay: number, bx: number, by: number): Box {
  return { left: Math.min(ax, bx), top: Math.min(ay, by), width: Math.abs(bx - ax), height: Math.abs(by - ay) };
}

// A selection in CSS pixels becomes monitor-image pixels; a box under the minimum in either
// direction is a cancel (null).
export function selectionToCoords(box: Box, devicePixelRatio: number | undefined): SelectionCoords | null {
  if (box.width < MIN_SELECTION || box.height < MIN_SELECTION) return null;
  const r = devicePixelRatio && devicePixelRatio > 0 ? devicePixelRatio : 1;
  return {
    x: Math.round(box.left * r),
    y: Math.round(box.top * r),
    width: Math.round(box.width * r),
    height: Math.round(box.height * r),
  };
}

// Hit rectangles for the click-through watcher: empty boxes are skipped, the rest get the margin.
export function hitRects(boxes: readonly Box[]): HitRect[] {
  const out: HitRect[] = [];
  for (const b of boxes) {
    if (!(b.width > 0 && b.height > 0)) continue;
    out.push([Math.round(b.left) - HIT_MARGIN, Math.round(b.top) - HIT_MARGIN, Math.round(b.width) + 2 * HIT_MARGIN, Math.round(b.height) + 2 * HIT_MARGIN]);
  }
  return out;
}

export function hitSignature(rects: readonly HitRect[]): string {
  return rects.map((r) => r.join(',')).join(';');
}

// Elements that take the mouse in the overlay carry this attribute.
export const INTERACTIVE_ATTRIBUTE = 'data-overlay-interactive';
// At or below this opacity the overlay is invisible; its popovers then let clicks through too.
export const FULLY_TRANSPARENT_OPACITY = 0.05;

export function isFullyTransparent(opacity: number): boolean {
  return opacity <= FULLY_TRANSPARENT_OPACITY;
}

// The interactive elements of the page and the open popovers, in that order. When the overlay
// is invisible, popovers and whatever lies inside them are left out.
export function hitElements(doc: Document, fullyTransparent: boolean): Element[] {
  const all = [...doc.querySelectorAll(`[${INTERACTIVE_ATTRIBUTE}]`), ...doc.querySelectorAll(POPOVER_WRAPPER_SELECTOR)];
  return fullyTransparent ? all.filter((el) => el.closest(POPOVER_WRAPPER_SELECTOR) === null) : all;
}

export function measureHitRegions(doc: Document, fullyTransparent: boolean): HitRect[] {
  return hitRects(hitElements(doc, fullyTransparent).map((el) => el.getBoundingClientRect()));
}
