// The typed page API over the program's bridge. No React here: everything above reaches the back
// end through these functions.
export {
  invoke,
  listen,
  listenUntil,
  emit,
  currentWindowLabel,
  isDesktopShell,
  errorText,
  BRIDGE_MISSING,
} from './client';
export type { BridgeEvent, Unlisten } from './client';
export { setBridgeHost, bridgeHost } from './host';
export type { TavelinHost } from './host';
export type * from './commands';
export { PENDING_COMMANDS } from './commands';
export type { EventMap, EventName, WindowResized, WindowMoveEnded, CapturedSelection, UpdaterProgress } from './events';
export {
  openUrl,
  openerAllows,
  revealItemInDir,
  openFiles,
  saveFile,
  confirmDialog,
  askDialog,
  messageDialog,
  keychain,
  captureAnalyticsEvent,
  clipboard,
  DRAG_REGION_ATTRIBUTE,
  startDragging,
  startResizeDragging,
  windowMetrics,
  windowScaleFactor,
} from './plugins';
export { getPlatform, isMacOS, type Platform, type NavigatorLike } from './platform';
