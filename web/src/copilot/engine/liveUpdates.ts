// The screen's share of a streamed answer. Pieces may arrive every few milliseconds; each shown
// update re-renders the panel, so the first piece shows at once and later ones at most once per
// interval, the newest winning. The Markdown renderer takes new text at most every 80 ms, so a
// shorter interval only adds renders that show nothing new.
export const LIVE_UPDATE_MS = 100;

export class LiveUpdates {
  private shownAt = Number.NEGATIVE_INFINITY;
  private pending: (() => void) | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly intervalMs = LIVE_UPDATE_MS,
    private readonly now: () => number = () => performance.now(),
  ) {}

  // Shows `update` now when the last shown one is old enough, else keeps it for the end of the
  // interval (replacing one kept before).
  show(update: () => void): void {
    const now = this.now();
    if (now - this.shownAt >= this.intervalMs) {
      this.cancel();
      this.run(update, now);
      return;
    }
    this.pending = update;
    this.timer ??= setTimeout(
      () => {
        this.timer = null;
        this.flush();
      },
      this.intervalMs - (now - this.shownAt),
    );
  }

  // Shows the kept update, if any, at once (the stream ended).
  flush(): void {
    const update = this.pending;
    this.cancel();
    if (update) this.run(update, this.now());
  }

  // Drops the kept update (the stream no longer reaches the screen).
  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
  }

  private run(update: () => void, now: number): void {
    this.shownAt = now;
    update();
  }
}
