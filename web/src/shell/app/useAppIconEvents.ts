import { invoke } from '../../bridge';
import { useBridgeEvent } from '../../ui';

// The back end may ask every window to hide the application's icon while the overlay is tucked
// away in privacy mode, and to show it again. Nothing in the program sends these yet; a window
// answers them all the same.
export function useAppIconEvents(privacyMode: boolean): void {
  useBridgeEvent('handle-app-icon-on-hide', () => {
    if (!privacyMode) return;
    invoke('set_app_icon_visibility', { visible: false }).catch((error: unknown) => console.error('Failed to set app icon visibility:', error));
  });
  useBridgeEvent('handle-app-icon-on-show', () => {
    invoke('set_app_icon_visibility', { visible: true }).catch((error: unknown) => console.error('Failed to set app icon visibility:', error));
  });
}
