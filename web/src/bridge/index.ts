// The typed page API over the program's bridge. No React here: everything above reaches the back
// end through these functions.
export { invoke, listen, listenUntil, currentWindowLabel, isDesktopShell } from './client';
export { abortError, errorText, isAbortError, type ErrorTextOptions } from './errors';
export type { Unlisten } from './client';
export { setBridgeHost } from './host';
export type { AudioDevice, RuntimeSettings, ServiceOutcome, ServiceSettings, ShortcutBinding, ShortcutsConfig, UpdateInfo, VadConfig } from './commands';
export type { EventMap, EventName, UpdaterProgress } from './events';
export {
  openUrl,
  openFiles,
  saveFile,
  keychain,
  captureAnalyticsEvent,
  clipboard,
  DRAG_REGION_ATTRIBUTE,
  startResizeDragging,
  windowMetrics,
  windowScaleFactor,
  serviceRequest,
} from './plugins';
export { getPlatform, type Platform } from './platform';
export { httpFetch } from './http';
