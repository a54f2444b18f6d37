import { useEffect } from 'react';
import { invoke } from '../../bridge';
import { hitRects, hitSignature } from './geometry';

// Outside the reported rectangles clicks fall through the overlay, so the page tells the back
// end where its interactive elements are whenever the layout changes.
export function useHitRegions() {
  useEffect(() => {
    let last: string | null = null;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const els = document.querySelectorAll<HTMLElement>('[data-overlay-interactive]');
      const rects = hitRects(Array.from(els, (el) => el.getBoundingClientRect()));
      const sig = hitSignature(rects);
      if (sig === last) return;
      last = sig;
      invoke('set_overlay_hit_regions', { regions: rects, forceAll: false }).catch((e: string) =>
        console.warn('set_overlay_hit_regions failed:', e),
      );
    };
    const schedule = () => {
      if (frame) cancelAnimationFrame(frame);
      frame = requestAnimationFrame(measure);
    };
    measure();
    const ro = new ResizeObserver(schedule);
    ro.observe(document.body);
    window.addEventListener('resize', schedule);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      ro.disconnect();
      window.removeEventListener('resize', schedule);
    };
  }, []);
}
