// Timing marks of the system-audio road, one of each kind kept (the newest): the latency
// benchmark reads them; they cost a few microseconds.
export const TIMING_MARKS = {
  segment: 'tavelin:copilot-segment',
  heard: 'tavelin:copilot-heard',
  answerRequest: 'tavelin:copilot-answer-request',
  firstPiece: 'tavelin:copilot-first-piece',
} as const;

export function mark(name: string): void {
  const p = globalThis.performance;
  if (typeof p?.mark !== 'function') return;
  p.clearMarks?.(name);
  p.mark(name);
}
