import { useLayoutEffect } from 'react';

export const FIRST_FRAME_MARK = 'tavelin:first-frame';
// The first frame that shows a routed dashboard page (the sign-in page or the frame).
export const FIRST_ROUTE_MARK = 'tavelin:first-route';
// The first frame that shows the overlay bar (once the user is signed in).
export const OVERLAY_BAR_MARK = 'tavelin:overlay-bar';

// Marks `name` once per page when the next frame is done: in that frame's animation callback a
// task is queued, and it runs once the frame's style, layout and painting have run.
function markAfterNextFrame(name: string): () => void {
  if (performance.getEntriesByName(name).length) return () => {};
  let channel: MessageChannel | null = null;
  const frame = requestAnimationFrame(() => {
    channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel?.port1.close();
      if (!performance.getEntriesByName(name).length) performance.mark(name);
    };
    channel.port2.postMessage(null);
  });
  return () => {
    cancelAnimationFrame(frame);
    channel?.port1.close();
  };
}

// Marks the first frame that shows the mounted page, for start-up measurements. A layout effect
// runs right after the page is in the document, so the frame it waits for is the one that shows
// it (a passive effect may run only after that frame has been drawn).
export function FirstFrameMark({ name = FIRST_FRAME_MARK }: { name?: string }) {
  useLayoutEffect(() => markAfterNextFrame(name), [name]);
  return null;
}
