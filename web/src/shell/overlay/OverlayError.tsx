// The overlay bar's page when rendering failed: one line in the bar's place, with reload and the
// drag handle.
import { errorText } from '../../bridge';
import { Button } from '../../ui';
import { DragButton } from './DragButton';
import styles from './overlay.module.css';

export function OverlayError({ error }: { error?: unknown }) {
  const message = errorText(error, '');
  return (
    <div className={styles.errorCompact} role="alert" data-testid="error-compact" data-overlay-interactive="">
      <img src="/favicon.png" alt="" width={20} height={20} />
      <span>Oops! Something went wrong. Click reload to restart the app.</span>
      {message && <span className={styles.errorCompactMessage}>{message}</span>}
      <Button size="sm" onClick={() => window.location.reload()}>
        Reload
      </Button>
      <DragButton />
    </div>
  );
}
