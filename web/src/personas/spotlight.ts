// Where the spotlight tour puts its bubble and its ring, from the target's box and the window's
// size. Pure geometry, so every edge of the window can be checked without a browser.

export type Placement = 'bottom' | 'top' | 'left' | 'right' | 'center';

export interface SpotlightStep {
  // CSS selector of the element to point at (the dashboard marks targets with data-tour).
  selector?: string;
  title: string;
  body?: string;
  bullets?: string[];
  placement?: Placement;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const BUBBLE_WIDTH = 340;
// Until the bubble has been measured once.
export const BUBBLE_HEIGHT_GUESS = 240;
export const GAP = 14;
export const MARGIN = 12;
export const RING_OUTSET = 8;

function clamp(value: number, min: number, max: number): number {
  // A window smaller than the bubble keeps it at the near edge.
  return Math.max(min, Math.min(value, Math.max(min, max)));
}

export function bubblePosition(
  target: Box | null,
  placement: Placement,
  viewport: { width: number; height: number },
  bubbleHeight: number = BUBBLE_HEIGHT_GUESS,
): { left: number; top: number } {
  const w = BUBBLE_WIDTH;
  const h = bubbleHeight;
  const maxLeft = viewport.width - MARGIN - w;
  const maxTop = viewport.height - MARGIN - h;
  if (!target) {
    return { left: Math.max(MARGIN, (viewport.width - w) / 2), top: Math.max(MARGIN, (viewport.height - h) / 2) };
  }
  const right = target.left + target.width;
  const bottom = target.top + target.height;
  const sideTop = clamp(target.top, MARGIN, maxTop);
  if (placement === 'right' && right + GAP + w <= viewport.width - MARGIN) {
    return { left: right + GAP, top: sideTop };
  }
  if (placement === 'left' && target.left - GAP - w >= MARGIN) {
    return { left: target.left - GAP - w, top: sideTop };
  }
  const below = bottom + GAP;
  const above = target.top - GAP - h;
  const roomBelow = below + h <= viewport.height - MARGIN;
  const top = (placement === 'top' || !roomBelow) && above >= MARGIN ? above : below;
  return { left: clamp(target.left, MARGIN, maxLeft), top: clamp(top, MARGIN, maxTop) };
}

// The highlight ring, a little outside the target.
export function ringBox(target: Box): Box {
  return {
    left: target.left - RING_OUTSET,
    top: target.top - RING_OUTSET,
    width: target.width + 2 * RING_OUTSET,
    height: target.height + 2 * RING_OUTSET,
  };
}
