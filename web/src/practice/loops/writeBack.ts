// Whether a listing may write the runs it expired: a signed-in window only once it has pulled
// the synced settings, so that it never sends back a list older than another device's.
import { isManagedModeEnabled } from '../../backend';
import { hydrateSyncedKv, subscribeSync } from '../../data';

let pulled = false;
let watching = false;

function watch(): void {
  if (watching) return;
  watching = true;
  let hydrating = false;
  const stop = subscribeSync((s) => {
    if (s.status !== 'success' || hydrating) return;
    hydrating = true;
    // The pass is done; its values reach local storage with the hydration after it.
    void hydrateSyncedKv().finally(() => {
      pulled = true;
      stop();
    });
  });
}

export function listingMayWrite(): boolean {
  watch();
  return pulled || !isManagedModeEnabled();
}
