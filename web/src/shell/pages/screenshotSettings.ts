// The chunk of the screenshot settings page (see routeTable.tsx).
export { ScreenshotSettingsPage } from '../../copilot';
