// The version text and the one analytics event.
import { captureAnalyticsEvent, invoke } from '../../bridge';

let version: Promise<string> | null = null;

// Read once per window; "Unknown" when the back end cannot say.
export function getAppVersion(): Promise<string> {
  version ??= invoke('get_app_version').catch((error: unknown) => {
    console.error('Failed to get app version:', error);
    return 'Unknown';
  });
  return version;
}

export async function captureEvent(name: string, properties: Record<string, unknown>): Promise<void> {
  try {
    await captureAnalyticsEvent(name, properties);
  } catch (error) {
    console.debug('Analytics event failed:', error);
  }
}

export function trackAppStart(appVersion: string): Promise<void> {
  return captureEvent('app_started', {
    app_version: appVersion,
    platform: typeof navigator === 'undefined' ? '' : navigator.platform,
    tv_surface: 'desktop',
  });
}
