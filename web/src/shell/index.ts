// The application frame: the roots per window, routes, the dashboard frame and its pages, the
// overlay bar and the selection page, and the application-wide contexts.
export { startWindow } from './start';
export { PATHS, DASHBOARD_START, type RouteName } from './routes';
export { useApp, type AppState, type SelectedAudioDevices } from './app/AppProvider';
export { useSettings } from './app/useSettings';
export { useVersion } from './app/useVersion';
export { getAppVersion, captureEvent, trackAppStart } from './app/appInfo';
export { useTheme, type ThemeState } from './theme/ThemeProvider';
export { useBugReport } from './bugReport/BugReportProvider';
export { ErrorLayout, ErrorBoundary } from './frame/ErrorPages';
export { WEB_APP_URL, HELP_CENTRE_URL, DOWNLOAD_URL, COMMUNITY_INVITE_URL } from './frame/links';
export {
  DEFAULT_CUSTOMIZABLE_STATE,
  getCustomizableState,
  setCustomizableState,
  updateAlwaysOnTop,
  updateAutostart,
  updateCursorType,
  updatePrivacyMode,
  type CursorType,
  type CustomizableState,
} from './app/customizable';
export type { ScreenshotConfig } from './app/screenshotConfig';
export { privacyTexts, type PrivacyTexts } from './app/privacyText';
// The overlay bar and its window mechanics.
export { App } from './overlay/App';
export { useWindowResize, restoreWindowSize } from './overlay/useWindowResize';
export { useOverlayClickThrough } from './overlay/useOverlayClickThrough';
export { BAR_HEIGHT, PANEL_HEIGHT, HEIGHT_SLACK } from './overlay/sizing';
export { AudioVisualizer, MIC_LEVEL_EVENT, type AudioVisualizerProps } from './overlay/AudioVisualizer';
export { DragButton } from './overlay/DragButton';
export { CustomCursor } from './overlay/CustomCursor';
export { Tooltip as OverlayTooltip, type TooltipProps as OverlayTooltipProps } from './overlay/Tooltip';
export {
  provideOverlayBarParts,
  type BarCopilotState,
  type CopilotContext,
  type CopilotParts,
  type OverlayBarParts,
} from './overlay/barParts';
export { Overlay } from './selection/SelectionPage';
// Global shortcuts: the stored table and the page's hub of shortcut events.
export {
  DEFAULT_SHORTCUT_ACTIONS,
  checkShortcutConflicts,
  formatShortcutKeyForDisplay,
  getAllShortcutActions,
  getDefaultShortcutsConfig,
  getPlatformDefaultKey,
  getShortcutsConfig,
  resetShortcutsToDefaults,
  setShortcutsConfig,
  updateShortcutBinding,
  validateShortcutKey,
  type ShortcutActionDefinition,
  type ShortcutConflict,
  type ShortcutsConfig,
} from './shortcuts/shortcutStore';
export { useGlobalShortcuts } from './shortcuts/useGlobalShortcuts';
export { DeleteAccount } from './settings/DeleteAccount';
