import { ErrorBoundary, ErrorLayout } from '../frame/ErrorPages';
import { OverlayBar } from '../overlay/OverlayBar';
import { RoutedRoot } from './RoutedRoot';

// A failure inside the bar shows the compact error page in its place.
export function GuardedOverlay() {
  return (
    <ErrorBoundary logPrefix="Overlay caught an error:" fallback={(error) => <ErrorLayout error={error} compact />}>
      <OverlayBar />
    </ErrorBoundary>
  );
}

// The overlay bar's window holds its bar up front; dashboard pages load only if it shows one.
export function OverlayRoot({ initialPath }: { initialPath?: string }) {
  return <RoutedRoot parts={{ overlay: GuardedOverlay }} initialPath={initialPath} />;
}
