// Keeps the back end's hit regions equal to where the overlay's controls are. Outside those
// rectangles clicks fall through the overlay window, so a control that moves, appears or grows
// must be re-measured at once, whatever caused it: a change in the DOM, a change of an element's
// size, a transition, a scroll, a resize of the window, or a move that only layout knows of
// (a neighbour's text grew, a font arrived), which each control's place observer sees. All of
// them are events: an overlay where nothing changes runs no timer and asks for no frame.
import { invoke } from '../../bridge';
import { hitElements, hitRects, hitSignature, isFullyTransparent } from './geometry';

// Steps of the share of a control inside its old place at which its place observer reports: 1
// for a control drawn whole (any move takes part of it out), the others for one that an
// ancestor clips, whose share moves with it.
const PLACE_THRESHOLDS = Array.from({ length: 21 }, (_, i) => i / 20);

export interface HitRegionReporting {
  // Measures now (the test of the page's state) and sends when the rectangles changed.
  measure(): void;
  stop(): void;
}

// The last rectangles sent from this page: a new reporter (after an opacity change, say) does
// not send the same list again.
let lastSignature: string | null = null;

// A measured control's box (rounded, as measured), the viewport it was measured in, and the
// observer that watches it.
interface Place {
  key: string;
  box: readonly number[];
  observer: IntersectionObserver;
}

export function resetHitRegionSignature(): void {
  lastSignature = null;
}

export function startHitRegionReporting(opacity: number, doc: Document = document): HitRegionReporting {
  const fullyTransparent = isFullyTransparent(opacity);
  const win = doc.defaultView ?? window;
  let frame = 0;
  let stopped = false;
  // A DOM change is measured at once when nothing was measured since the last frame; further
  // changes in the same frame wait for the next one. So a control that moves reaches the back
  // end without waiting for a frame, and a burst of changes costs one layout per frame.
  let measuredThisFrame = false;
  const sized = new Set<Element>();

  const resizes = new ResizeObserver(() => schedule());

  let clearFrame = 0;
  // Only DOM changes keep count of frames: direct calls ask for none, since a request for a
  // frame makes the page render one, and an idle overlay should render nothing.
  const markFrame = () => {
    measuredThisFrame = true;
    clearFrame = win.requestAnimationFrame(() => {
      clearFrame = 0;
      measuredThisFrame = false;
    });
  };
  // Each measured control's place, and the observer of it: an intersection observer whose root
  // is shrunk to the control's box, so the control leaving it (a move, or growing) is reported
  // by the page's rendering itself, with no timer.
  const places = new Map<Element, Place>();
  const placeChanged: IntersectionObserverCallback = (entries) => {
    for (const entry of entries) {
      const place = places.get(entry.target);
      const b = entry.boundingClientRect as DOMRectReadOnly | undefined;
      if (!place || !b) continue;
      // The first report of every observer, and a change of what clips the control, leave the
      // box where it was: nothing to measure.
      const [left, top, width, height] = place.box;
      if (Math.round(b.left) !== left || Math.round(b.top) !== top || Math.round(b.width) !== width || Math.round(b.height) !== height) {
        schedule();
        return;
      }
    }
  };
  const forget = (el: Element) => {
    places.get(el)?.observer.disconnect();
    places.delete(el);
  };
  const watchPlaces = (elements: readonly Element[], found: readonly DOMRect[]) => {
    const Observer = win.IntersectionObserver;
    if (typeof Observer !== 'function') return;
    const viewWidth = doc.documentElement.clientWidth;
    const viewHeight = doc.documentElement.clientHeight;
    const now = new Set(elements);
    for (const el of places.keys()) if (!now.has(el)) forget(el);
    elements.forEach((el, i) => {
      const b = found[i]!;
      // An empty box has no share to lose; its size observer sees it grow.
      if (!(b.width > 0 && b.height > 0)) return forget(el);
      const box = [Math.round(b.left), Math.round(b.top), Math.round(b.width), Math.round(b.height)];
      const key = `${box.join(',')}|${viewWidth}x${viewHeight}`;
      if (places.get(el)?.key === key) return;
      forget(el);
      // The root's edges on the box's outer pixels: the whole control lies inside at first.
      const top = Math.floor(b.top);
      const left = Math.floor(b.left);
      const right = viewWidth - Math.ceil(b.right);
      const bottom = viewHeight - Math.ceil(b.bottom);
      const observer = new Observer(placeChanged, {
        rootMargin: `${-top}px ${-right}px ${-bottom}px ${-left}px`,
        threshold: PLACE_THRESHOLDS,
      });
      places.set(el, { key, box, observer });
      observer.observe(el);
    });
  };

  const measure = () => {
    if (stopped) return;
    const elements = hitElements(doc, fullyTransparent);
    // Every measured element is watched for size changes of its own, so a control whose content
    // grows is re-measured even when nothing else in the page changes size.
    for (const el of elements) {
      if (!sized.has(el)) {
        sized.add(el);
        resizes.observe(el);
      }
    }
    for (const el of sized) {
      if (!el.isConnected) {
        resizes.unobserve(el);
        sized.delete(el);
      }
    }
    const found = elements.map((el) => el.getBoundingClientRect());
    watchPlaces(elements, found);
    const rects = hitRects(found);
    const signature = hitSignature(rects);
    if (signature === lastSignature) return;
    lastSignature = signature;
    invoke('set_overlay_hit_regions', { regions: rects, forceAll: false }).catch(() => {
      // The next measurement sends again.
      if (lastSignature === signature) lastSignature = null;
    });
  };

  const onFrame = () => {
    frame = 0;
    measure();
  };
  const schedule = () => {
    if (stopped) return;
    if (frame) win.cancelAnimationFrame(frame);
    frame = win.requestAnimationFrame(onFrame);
  };
  const onMutation = () => {
    if (!measuredThisFrame && !stopped) {
      markFrame();
      measure();
    }
    schedule();
  };

  measure();
  resizes.observe(doc.body);
  const mutations = new MutationObserver(onMutation);
  mutations.observe(doc.body, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ['style', 'class', 'hidden', 'data-state', 'data-overlay-interactive'],
  });
  const onMotion = onMutation;
  for (const type of ['transitionend', 'transitioncancel', 'animationend']) doc.addEventListener(type, onMotion, true);
  // A scroll anywhere moves what it scrolls; the place observers may not see a small move of a
  // control its scroller clips.
  const scrolled = { capture: true, passive: true } as const;
  doc.addEventListener('scroll', schedule, scrolled);
  win.addEventListener('resize', schedule);

  return {
    measure,
    stop() {
      stopped = true;
      if (frame) win.cancelAnimationFrame(frame);
      if (clearFrame) win.cancelAnimationFrame(clearFrame);
      for (const el of [...places.keys()]) forget(el);
      resizes.disconnect();
      mutations.disconnect();
      for (const type of ['transitionend', 'transitioncancel', 'animationend']) doc.removeEventListener(type, onMotion, true);
      doc.removeEventListener('scroll', schedule, scrolled);
      win.removeEventListener('resize', schedule);
    },
  };
}
