import { useEffect, useRef } from 'react';

// A DOM event on the window (the page's own signals, "storage", "focus"...) for the component's
// lifetime, always calling the newest handler.
export function useWindowEvent<K extends keyof WindowEventMap>(type: K, handler: (event: WindowEventMap[K]) => void): void;
export function useWindowEvent(type: string, handler: (event: Event) => void): void;
export function useWindowEvent(type: string, handler: (event: Event) => void): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    const listener = (e: Event) => latest.current(e);
    window.addEventListener(type, listener);
    return () => window.removeEventListener(type, listener);
  }, [type]);
}

// A change another window made to local storage (the event fires only in the other windows).
// `keys` limits it to those keys; a cleared storage (key null) always counts.
export function useStorageChange(keys: readonly string[] | null, handler: (event: StorageEvent) => void): void {
  const watched = keys ? keys.join('\n') : null;
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    const set = watched === null ? null : new Set(watched.split('\n'));
    const listener = (e: StorageEvent) => {
      if (set && e.key !== null && !set.has(e.key)) return;
      latest.current(e);
    };
    window.addEventListener('storage', listener);
    return () => window.removeEventListener('storage', listener);
  }, [watched]);
}
