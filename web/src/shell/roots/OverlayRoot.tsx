import { App } from '../overlay/App';
import { RoutedRoot } from './RoutedRoot';

// The overlay bar's window holds its bar up front; dashboard pages load only if it shows one.
export function OverlayRoot({ initialPath }: { initialPath?: string }) {
  return <RoutedRoot parts={{ overlay: App }} initialPath={initialPath} />;
}
