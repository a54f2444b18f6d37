import { Component, type ErrorInfo, type ReactNode } from 'react';
import { isRouteErrorResponse, useRouteError } from 'react-router';
import { errorText } from '../../bridge';
import { Button } from '../../ui';
import { DragButton } from '../overlay/DragButton';
import styles from './frame.module.css';

// What failed, when it says: a route the router refused by its status text.
function failureText(error: unknown): string {
  return isRouteErrorResponse(error) ? error.statusText : errorText(error, '');
}

function reload() {
  window.location.reload();
}

// The page shown when rendering failed: full in the dashboard, compact in the overlay bar.
export function ErrorLayout({ error, compact = false }: { error?: unknown; compact?: boolean }) {
  const message = failureText(error);
  if (compact) {
    return (
      <div className={styles.errorCompact} role="alert" data-testid="error-compact" data-overlay-interactive="">
        <img src="/favicon.png" alt="" width={20} height={20} />
        <span>Oops! Something went wrong. Click reload to restart the app.</span>
        {message && <span className={styles.errorCompactMessage}>{message}</span>}
        <Button size="sm" onClick={reload}>
          Reload
        </Button>
        <DragButton />
      </div>
    );
  }
  return (
    <main className={styles.errorFull} role="alert" data-testid="error-full">
      <img src="/favicon.png" alt="" width={48} height={48} />
      <p className={styles.errorName}>Tavelin</p>
      <h1>Oops!</h1>
      <h2>Something unexpected happened</h2>
      <p>Don&apos;t worry! Just click the reload button below to restart the app.</p>
      {message && <pre className={styles.errorMessage}>{message}</pre>}
      <Button variant="primary" onClick={reload}>
        {' Reload'}
      </Button>
    </main>
  );
}

interface BoundaryProps {
  children: ReactNode;
  fallback: (error: unknown) => ReactNode;
  logPrefix: string;
}

// Catches rendering errors below it and shows the fallback instead of a blank window.
export class ErrorBoundary extends Component<BoundaryProps, { error: unknown; failed: boolean }> {
  override state = { error: null as unknown, failed: false };

  static getDerivedStateFromError(error: unknown) {
    return { error, failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(this.props.logPrefix, error, info.componentStack);
  }

  override render() {
    return this.state.failed ? this.props.fallback(this.state.error) : this.props.children;
  }
}

// A route whose loading or rendering failed.
export function RouteErrorPage() {
  const error = useRouteError();
  console.error('Route failed:', error);
  return <ErrorLayout error={error} />;
}

export function NotFoundPage() {
  return (
    <main className={styles.notFound} data-testid="not-found">
      <h1>Page not found</h1>
    </main>
  );
}
