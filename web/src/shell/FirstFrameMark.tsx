import { useEffect } from 'react';

export const FIRST_FRAME_MARK = 'tavelin:first-frame';
// The first frame that shows a routed dashboard page (the sign-in page or the frame).
export const FIRST_ROUTE_MARK = 'tavelin:first-route';
// The first frame that shows the overlay bar (once the user is signed in).
export const OVERLAY_BAR_MARK = 'tavelin:overlay-bar';

function markOnNextFrame(name: string) {
  if (performance.getEntriesByName(name).length) return 0;
  return requestAnimationFrame(() => {
    if (!performance.getEntriesByName(name).length) performance.mark(name);
  });
}

// Marks the first frame that shows the mounted page, for start-up measurements.
export function FirstFrameMark({ name = FIRST_FRAME_MARK }: { name?: string }) {
  useEffect(() => {
    const id = markOnNextFrame(name);
    return () => cancelAnimationFrame(id);
  }, [name]);
  return null;
}
