import { useEffect, useRef } from 'react';
import { listenUntil, type EventMap, type EventName } from '../../bridge';

// Listens to a back-end event while the component is mounted. The newest handler is always the
// one called, so callers need not memoise it; a component that unmounts before the subscription
// is made never hears the event and leaves no subscription behind.
export function useBridgeEvent<E extends EventName>(event: E, handler: (payload: EventMap[E]) => void, enabled = true): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    if (!enabled) return;
    const owner = new AbortController();
    listenUntil(event, (payload) => latest.current(payload), owner.signal);
    return () => owner.abort();
  }, [event, enabled]);
}
