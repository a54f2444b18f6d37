// Request counting for the sign-in service's rate limits: a fixed window per key (an address or
// a client), started by the key's first request and ended `windowSeconds` later.

const PRUNE_AT = 10_000;

export class WindowCounter {
  constructor() {
    this.windows = new Map(); // key -> {start, count}
  }

  // Counts one request of `key` under `limit` ({max, windowSeconds}, or null for no limit) at
  // time `now` (ms). Gives the seconds until the window ends when the request is over the limit,
  // else 0.
  take(key, limit, now) {
    if (!limit) return 0;
    const span = limit.windowSeconds * 1000;
    let w = this.windows.get(key);
    if (!w || now - w.start >= span) {
      if (this.windows.size >= PRUNE_AT) this.prune(now, span);
      w = { start: now, count: 0 };
      this.windows.set(key, w);
    }
    if (w.count >= limit.max) return Math.max(1, Math.ceil((w.start + span - now) / 1000));
    w.count += 1;
    return 0;
  }

  prune(now, span) {
    for (const [key, w] of this.windows) if (now - w.start >= span) this.windows.delete(key);
  }

  clear() {
    this.windows.clear();
  }
}
