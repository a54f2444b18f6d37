// Frame pages whose features come later; each says so until it is replaced.
import { PlaceholderPage } from '../../ui';

export const HomePage = () => <PlaceholderPage title="Dashboard" />;
export const RecapsPage = () => <PlaceholderPage title="Recaps" />;
export const RecapPage = () => <PlaceholderPage title="Recap" />;
export const ScreenshotPage = () => <PlaceholderPage title="Screenshot" />;
