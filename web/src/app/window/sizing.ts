// The overlay window's height between the bar alone and bar plus panel. The page asks for a
// height and later sees the window's resize; a resize it did not ask for is the user's own, and
// that height is kept until the window comes back to bar height or the page collapses it.
import { readJson, safeLocalStorage, STORAGE_KEYS } from '../../data';

export const BAR_HEIGHT = 99;
export const PANEL_HEIGHT = 675;
// Window managers round sizes and add frames of a few pixels; within this much a height counts
// as the one asked for.
export const HEIGHT_SLACK = 12;

export interface HeightRequest {
  height: number;
  resetWidth: boolean;
  // What `requestedHeight` was before, restored when the request fails.
  previous: number | null;
}

export class OverlaySizing {
  requestedHeight: number | null = null;
  userHeight: number | null = null;

  // The height command for expanding or collapsing, or null when nothing is to be sent.
  request(expanded: boolean, popoverOpen: boolean): HeightRequest | null {
    const target = expanded ? PANEL_HEIGHT : BAR_HEIGHT;
    // A popover hangs below the bar; collapsing would cut it off.
    if (!expanded && popoverOpen) return null;
    // The user sized the window by hand: opening the panel keeps their size.
    if (expanded && this.userHeight !== null) return null;
    if (this.requestedHeight === target) return null;
    const previous = this.requestedHeight;
    this.requestedHeight = target;
    if (!expanded) this.userHeight = null;
    return { height: target, resetWidth: !expanded, previous };
  }

  failed(request: HeightRequest): void {
    this.requestedHeight = request.previous;
  }

  // A size the page restores on purpose (the panel's last size) is the user's own height. Returns
  // false, and changes nothing, while the window holds a height the user gave it by hand: that one
  // is newer than any stored size.
  restore(height: number): boolean {
    if (this.userHeight !== null && this.requestedHeight === null) return false;
    this.userHeight = height;
    this.requestedHeight = height;
    return true;
  }

  // One observed window size in logical pixels.
  observe(height: number): void {
    if (Math.abs(height - BAR_HEIGHT) <= HEIGHT_SLACK) {
      this.requestedHeight = BAR_HEIGHT;
      this.userHeight = null;
      return;
    }
    if (this.requestedHeight !== null && Math.abs(height - this.requestedHeight) <= HEIGHT_SLACK) return;
    this.userHeight = height;
    this.requestedHeight = null;
  }
}

export interface LogicalSize {
  width: number;
  height: number;
}

export function toLogical(physicalWidth: number, physicalHeight: number, scale: number): LogicalSize {
  const s = Number.isFinite(scale) && scale > 0 ? scale : 1;
  return { width: Math.round(physicalWidth / s), height: Math.round(physicalHeight / s) };
}

// Only a size above the bar is an expanded size worth keeping.
export function isExpandedSize(height: number): boolean {
  return height > BAR_HEIGHT + HEIGHT_SLACK;
}

// Keeps the last expanded size in the panel layout record, leaving its other members alone.
// Written only when it changed; a storage failure is of no consequence here.
export function storeExpandedSize(size: LogicalSize): void {
  try {
    const stored = readJson(STORAGE_KEYS.PANEL_LAYOUT);
    const layout: Record<string, unknown> = stored && typeof stored === 'object' && !Array.isArray(stored) ? { ...stored } : {};
    if (layout.expandedWidth === size.width && layout.expandedHeight === size.height) return;
    layout.expandedWidth = size.width;
    layout.expandedHeight = size.height;
    safeLocalStorage.setItem(STORAGE_KEYS.PANEL_LAYOUT, JSON.stringify(layout));
  } catch {
    // Ignored: the next resize tries again.
  }
}
