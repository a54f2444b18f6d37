// What every window shares, below the features: the application settings (`useApp`, read inside
// the provider the window's root mounts), the window settings store, the shortcut table and the
// page's hub of shortcut events, the overlay window's sizing, the events features send each
// other, and the route paths.
export { AppContext, useApp, EMPTY_AUDIO_DEVICES, type AppState, type AudioDeviceChoice, type SelectedAudioDevices } from './useApp';
export { useSettings } from './useSettings';
export {
  applyCursor,
  applyCustomizable,
  cursorOptions,
  cursorSetting,
  getCustomizableState,
  initAutostartOnce,
  loadCustomizableState,
  updateAlwaysOnTop,
  updateAutostart,
  updateCursorType,
  updatePrivacyMode,
  type CursorType,
  type CustomizableState,
} from './customizable';
export { DEFAULT_SCREENSHOT_CONFIG, readScreenshotConfig, type ScreenshotConfig } from './screenshotConfig';
export { privacyTexts } from './privacyText';
export { MIC_LEVEL_EVENT } from './events';
// Global shortcuts: the stored table and the page's hub of shortcut events.
export {
  checkShortcutConflicts,
  formatShortcutKeyForDisplay,
  getAllShortcutActions,
  getPlatformDefaultKey,
  getShortcutsConfig,
  resetShortcutsToDefaults,
  updateShortcutBinding,
  validateShortcutKey,
  type ShortcutsConfig,
} from './shortcuts/shortcutStore';
export { REGISTRATION_ERROR_EVENT } from './shortcuts/shortcutHub';
export { useGlobalShortcuts } from './shortcuts/useGlobalShortcuts';
// The overlay window's height: the bar alone or with the panel, and the user's own size.
export { useWindowResize, restoreWindowSize } from './window/useWindowResize';
export { POPOVER_WRAPPER_SELECTOR } from './window/popovers';
// The route paths of the routed windows.
export { DASHBOARD_START, PATHS, type RouteName } from './routes';
