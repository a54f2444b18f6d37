// Keeps the back end's hit regions equal to where the overlay's controls are. Outside those
// rectangles clicks fall through the overlay window, so a control that moves, appears or grows
// must be re-measured at once, whatever caused it: a change in the DOM, a change of an element's
// size, a transition, or a resize of the window. A timer re-measures as a backstop.
import { invoke } from '../../bridge';
import { hitElements, hitRects, hitSignature, isFullyTransparent } from './geometry';

export const HIT_REMEASURE_MS = 300;

export interface HitRegionReporting {
  // Measures now (the test of the page's state) and sends when the rectangles changed.
  measure(): void;
  stop(): void;
}

// The last rectangles sent from this page: a new reporter (after an opacity change, say) does
// not send the same list again.
let lastSignature: string | null = null;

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
  // Only DOM changes keep count of frames: the timer and direct calls ask for none, since a
  // request for a frame makes the page render one, and an idle overlay should render nothing.
  const markFrame = () => {
    measuredThisFrame = true;
    clearFrame = win.requestAnimationFrame(() => {
      clearFrame = 0;
      measuredThisFrame = false;
    });
  };
  // The elements of the last measurement and their boxes as rounded then, for the timer.
  let measured: Element[] = [];
  let boxes: number[] = [];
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
    measured = elements;
    boxes = found.flatMap((b) => [Math.round(b.left), Math.round(b.top), Math.round(b.width), Math.round(b.height)]);
    const rects = hitRects(found);
    const signature = hitSignature(rects);
    if (signature === lastSignature) return;
    lastSignature = signature;
    invoke('set_overlay_hit_regions', { regions: rects, forceAll: false }).catch(() => {
      // The next measurement sends again.
      if (lastSignature === signature) lastSignature = null;
    });
  };

  // The timer's backstop against moves no observer sees: the elements of the last measurement
  // measured again, and a whole measurement only when one of them moved, changed size or left
  // the page. Every 300 ms for as long as the overlay is open, so it allocates next to nothing
  // (the page's garbage collector and memory scavenger then stay asleep).
  const recheck = () => {
    if (stopped) return;
    for (let i = 0; i < measured.length; i++) {
      const el = measured[i]!;
      if (!el.isConnected) return measure();
      const b = el.getBoundingClientRect();
      if (
        Math.round(b.left) !== boxes[4 * i] ||
        Math.round(b.top) !== boxes[4 * i + 1] ||
        Math.round(b.width) !== boxes[4 * i + 2] ||
        Math.round(b.height) !== boxes[4 * i + 3]
      ) {
        return measure();
      }
    }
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
  win.addEventListener('resize', schedule);
  const timer = win.setInterval(recheck, HIT_REMEASURE_MS);

  return {
    measure,
    stop() {
      stopped = true;
      if (frame) win.cancelAnimationFrame(frame);
      if (clearFrame) win.cancelAnimationFrame(clearFrame);
      win.clearInterval(timer);
      resizes.disconnect();
      mutations.disconnect();
      for (const type of ['transitionend', 'transitioncancel', 'animationend']) doc.removeEventListener(type, onMotion, true);
      win.removeEventListener('resize', schedule);
    },
  };
}
