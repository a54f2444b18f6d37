import { useEffect, useRef } from 'react';
import { onSyncedKeys } from '../data';

// Calls the newest `handler` when one of the synced settings changes under the page: pulled from
// another device, or written by another window. It also runs once when the subscription starts,
// so a change that landed between the first render and the subscription is not missed; handlers
// re-read what they show.
export function useSyncedKeys(keys: readonly string[], handler: () => void): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  const watched = keys.join('\n');
  useEffect(() => {
    const stop = onSyncedKeys(watched.split('\n'), () => latest.current());
    latest.current();
    return stop;
  }, [watched]);
}
