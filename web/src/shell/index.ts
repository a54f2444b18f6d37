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
