import { useEffect } from 'react';
import { windowSizing } from './windowSizing';

// Growing and shrinking the overlay window. While any user is mounted, a move drag of the window
// and the closing of the last popover collapse the overlay back to the bar.
export function useWindowResize(): { resizeWindow: (expanded: boolean) => Promise<void> } {
  const sizing = windowSizing();
  useEffect(() => sizing.mount(), [sizing]);
  return { resizeWindow: sizing.resizeWindow };
}

// Puts the window back to a size the user had (the panel's last size); that height then counts
// as the user's own.
export function restoreWindowSize(width: number, height: number): Promise<void> {
  return windowSizing().restoreWindowSize(width, height);
}
