// The page's side of the overlay window's size: height requests, the watcher of the window's
// resizes and the automatic collapse after a move drag or when the last popover closes. One
// controller per page; every user of `useWindowResize` shares it.
import { currentWindowLabel, DRAG_REGION_ATTRIBUTE, invoke, listen, windowScaleFactor } from '../../bridge';
import { isPopoverOpen } from './popovers';
import { isExpandedSize, OverlaySizing, storeExpandedSize, toLogical } from './sizing';

// After a drag the window manager may still be settling the window; the collapse waits a moment.
export const DRAG_COLLAPSE_DELAY_MS = 100;
// Popovers open and close with a burst of DOM changes; one check runs this long after the first.
export const POPOVER_CHECK_DELAY_MS = 80;

const DRAG_SELECTOR = `[${DRAG_REGION_ATTRIBUTE}]`;

function inDragRegion(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const region = target.closest(DRAG_SELECTOR);
  return region !== null && region.getAttribute(DRAG_REGION_ATTRIBUTE) !== 'false';
}

export class WindowSizing {
  readonly sizing = new OverlaySizing();
  private watcher: Promise<void> | null = null;
  private users = 0;
  private teardown: (() => void) | null = null;

  resizeWindow = async (expanded: boolean): Promise<void> => {
    const request = this.sizing.request(expanded, isPopoverOpen());
    if (!request) return;
    try {
      await invoke('set_window_height', { height: request.height, resetWidth: request.resetWidth });
    } catch (error) {
      this.sizing.failed(request);
      console.error('Failed to resize window:', error);
    }
  };

  restoreWindowSize = async (width: number, height: number): Promise<void> => {
    if (!this.sizing.restore(height)) return;
    try {
      await invoke('set_window_size', { width, height });
    } catch (error) {
      console.error('Failed to restore window size:', error);
    }
  };

  // One resize of the window, in physical pixels.
  observe(physicalWidth: number, physicalHeight: number, scale: number): void {
    const size = toLogical(physicalWidth, physicalHeight, scale);
    if (isExpandedSize(size.height)) storeExpandedSize(size);
    this.sizing.observe(size.height);
  }

  // The single resize subscription of the page, made on first use and kept for the page's life.
  startWatcher(): Promise<void> {
    this.watcher ??= (async () => {
      const label = currentWindowLabel();
      const scale = await windowScaleFactor().catch(() => window.devicePixelRatio || 1);
      try {
        await listen('window-resized', (e) => {
          const p = e.payload;
          if (label !== null && p.label !== label) return;
          this.observe(p.width, p.height, scale);
        });
      } catch (error) {
        console.warn('Failed to watch window resizes:', error);
      }
    })();
    return this.watcher;
  }

  // The automatic collapse runs while at least one user is mounted.
  mount(): () => void {
    void this.startWatcher();
    if (this.users++ === 0) this.teardown = this.installAutoCollapse();
    let mounted = true;
    return () => {
      if (!mounted) return;
      mounted = false;
      if (--this.users === 0) {
        this.teardown?.();
        this.teardown = null;
      }
    };
  }

  private installAutoCollapse(): () => void {
    let dragging = false;
    let dragTimer: ReturnType<typeof setTimeout> | undefined;
    let checkTimer: ReturnType<typeof setTimeout> | undefined;
    let wasOpen = isPopoverOpen();

    const collapseSoon = () => {
      clearTimeout(dragTimer);
      dragTimer = setTimeout(() => {
        if (!isPopoverOpen()) void this.resizeWindow(false);
      }, DRAG_COLLAPSE_DELAY_MS);
    };
    const onDown = (e: MouseEvent) => {
      if (inDragRegion(e.target)) dragging = true;
    };
    // Ends a drag: the page's own mouse-up, or the shell's word that the window manager's move
    // has ended (after an X11 move the page may never see the mouse-up).
    const endDrag = () => {
      if (!dragging) return;
      dragging = false;
      collapseSoon();
    };
    document.addEventListener('mousedown', onDown, true);
    document.addEventListener('mouseup', endDrag, true);

    let unlistenMove: (() => void) | null = null;
    let live = true;
    listen('window-move-ended', (e) => {
      const label = currentWindowLabel();
      if (label === null || e.payload.label === label) endDrag();
    }).then(
      (un) => (live ? (unlistenMove = un) : un()),
      (error: unknown) => console.warn('Failed to watch window moves:', error),
    );

    const check = () => {
      checkTimer = undefined;
      const open = isPopoverOpen();
      if (wasOpen && !open) void this.resizeWindow(false);
      wasOpen = open;
    };
    const observer = new MutationObserver(() => {
      if (checkTimer === undefined) checkTimer = setTimeout(check, POPOVER_CHECK_DELAY_MS);
    });
    observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-state'] });

    return () => {
      live = false;
      unlistenMove?.();
      observer.disconnect();
      clearTimeout(dragTimer);
      clearTimeout(checkTimer);
      document.removeEventListener('mousedown', onDown, true);
      document.removeEventListener('mouseup', endDrag, true);
    };
  }
}

let pageSizing: WindowSizing | null = null;

export function windowSizing(): WindowSizing {
  pageSizing ??= new WindowSizing();
  return pageSizing;
}
