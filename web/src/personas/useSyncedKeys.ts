import { useEffect, useRef } from 'react';
import { onSyncedKeys } from '../data';

// Calls the newest `handler` when one of the synced settings changes under the page: pulled from
// another device, or written by another window.
export function useSyncedKeys(keys: readonly string[], handler: () => void): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  const watched = keys.join('\n');
  useEffect(() => onSyncedKeys(watched.split('\n'), () => latest.current()), [watched]);
}
