// Whether the page's streamed answers are still arriving, and waiting until they have settled.
// Some work holds the main thread for a long moment in one piece (drawing a diagram lays it out
// in one go; the first one also loads the diagram renderer). Done while an answer is still
// arriving, each such moment stalls the text and its frames; done once no answer on the page
// streams and none has changed for a little while, it costs a reader nothing. A stream that
// stops changing for a long while (a stalled connection, an answer left marked as streaming)
// counts as settled too, so the work is never held back for good.

export const SETTLE_MS = 250;
export const STALLED_MS = 2000;

let lastChange = Number.NEGATIVE_INFINITY;
let streaming = 0;
const waiting: Array<() => void> = [];
let timer: ReturnType<typeof setTimeout> | null = null;

// How long until the page counts as settled, as far as is known now.
function waitLeft(now: number): number {
  const quiet = now - lastChange;
  return (streaming === 0 ? SETTLE_MS : STALLED_MS) - quiet;
}

// Lets the waiting go once settled, or looks again when it may be (a change in between only
// pushes that moment later; the end of a stream brings it closer, and looks again at once).
function schedule(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  if (waiting.length === 0) return;
  const left = waitLeft(performance.now());
  if (left <= 0) {
    for (const resolve of waiting.splice(0)) resolve();
    return;
  }
  timer = setTimeout(schedule, left);
}

// A renderer started showing a streamed answer; the returned function says it has ended (or the
// renderer is gone). Calling it more than once counts once.
export function streamStarted(): () => void {
  streaming += 1;
  lastChange = performance.now();
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    streaming -= 1;
    lastChange = performance.now();
    schedule();
  };
}

// A streamed answer rendered new text.
export function noteStreamedChange(): void {
  lastChange = performance.now();
}

// Resolves once no answer streams and none has changed for SETTLE_MS, or nothing has changed
// for STALLED_MS.
export function whenSettled(): Promise<void> {
  return new Promise((resolve) => {
    waiting.push(resolve);
    schedule();
  });
}

// Resolves in a task of its own, after what is queued now (a frame may be drawn in between).
export function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
