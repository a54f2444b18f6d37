import type { ReactNode } from 'react';
import { Button } from '../primitives/Button';
import { Spinner } from '../primitives/Spinner';
import styles from './layout.module.css';

export type AlertVariant = 'error' | 'warning' | 'success' | 'info' | 'loading';

export function AlertBanner({
  variant,
  title,
  description,
  action,
  onDismiss,
}: {
  variant: AlertVariant;
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  onDismiss?: () => void;
}) {
  return (
    <div className={styles.banner} data-variant={variant} role={variant === 'error' ? 'alert' : 'status'}>
      {variant === 'loading' && <Spinner />}
      <div className={styles.bannerText}>
        <strong className={styles.bannerTitle}>{title}</strong>
        {description && <span>{description}</span>}
      </div>
      {action}
      {onDismiss && (
        <Button variant="ghost" size="sm" onClick={onDismiss}>
          Dismiss
        </Button>
      )}
    </div>
  );
}

export function Empty({ icon, title, description, loading = false }: { icon?: ReactNode; title?: ReactNode; description?: ReactNode; loading?: boolean }) {
  if (loading) {
    return (
      <div className={styles.empty}>
        <Spinner />
      </div>
    );
  }
  return (
    <div className={styles.empty}>
      {icon}
      {title && <p className={styles.emptyTitle}>{title}</p>}
      {description && <p>{description}</p>}
    </div>
  );
}
