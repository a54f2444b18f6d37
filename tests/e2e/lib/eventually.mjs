// Polling for a state the program reaches on its own time (a window resized, an event seen, a
// page text changed).
import { setTimeout as sleep } from 'node:timers/promises';

// Calls fn until it gives a truthy value and returns that value. A call that throws counts as
// "not yet" (a window may be closing or not answering for a moment) unless `retries` says the
// error is not one to wait out; then it is thrown at once. Once timeoutMs has passed, fails
// naming `what` and the last value or error seen.
export async function eventually(fn, { timeoutMs = 10_000, what = 'condition', intervalMs = 50, retries = () => true } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (err) {
      if (!retries(err)) throw err;
      last = `error: ${err.message}`;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
    await sleep(intervalMs);
  }
}
