import { isRouteErrorResponse, useRouteError } from 'react-router';
import { errorText } from '../../bridge';
import { Button } from '../../ui';
import styles from './frame.module.css';

// What failed, when it says: a route the router refused by its status text.
function failureText(error: unknown): string {
  return isRouteErrorResponse(error) ? error.statusText : errorText(error, '');
}

function reload() {
  window.location.reload();
}

// The dashboard's page when rendering failed (the overlay bar has its own, OverlayError).
export function ErrorLayout({ error }: { error?: unknown }) {
  const message = failureText(error);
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
