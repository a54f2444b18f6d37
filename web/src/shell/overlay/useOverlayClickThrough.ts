import { useEffect } from 'react';
import { isFullyTransparent } from './geometry';
import { startHitRegionReporting } from './hitRegionReporter';

// Keeps the back end's hit regions current while mounted. `dependency` restarts the reporting
// when what the page shows changes in a way the observers may not see; `opacity` (0 to 1) is
// the overlay's, at or below which its popovers let clicks through.
export function useOverlayClickThrough(dependency?: unknown, opacity = 1): void {
  const fullyTransparent = isFullyTransparent(opacity);
  useEffect(() => {
    const reporting = startHitRegionReporting(fullyTransparent ? 0 : 1);
    return () => reporting.stop();
  }, [dependency, fullyTransparent]);
}
