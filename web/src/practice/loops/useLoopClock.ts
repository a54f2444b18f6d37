import { useEffect, useRef, useState } from 'react';

// The time now, refreshed every second while `ticking`; `onTick` hears each new time.
export function useLoopClock(ticking: boolean, onTick?: (now: number) => void): number {
  const [now, setNow] = useState(() => Date.now());
  const listener = useRef(onTick);
  useEffect(() => {
    listener.current = onTick;
  });
  useEffect(() => {
    if (!ticking) return;
    const timer = setInterval(() => {
      const t = Date.now();
      setNow(t);
      listener.current?.(t);
    }, 1000);
    return () => clearInterval(timer);
  }, [ticking]);
  return now;
}
