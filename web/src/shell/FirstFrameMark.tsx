import { useEffect } from 'react';

export const FIRST_FRAME_MARK = 'tavelin:first-frame';

// Marks the first frame that shows the mounted page, for start-up measurements.
export function FirstFrameMark() {
  useEffect(() => {
    if (performance.getEntriesByName(FIRST_FRAME_MARK).length) return;
    const id = requestAnimationFrame(() => {
      if (!performance.getEntriesByName(FIRST_FRAME_MARK).length) performance.mark(FIRST_FRAME_MARK);
    });
    return () => cancelAnimationFrame(id);
  }, []);
  return null;
}
