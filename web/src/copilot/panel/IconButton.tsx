// A small button of the panel's header and toolbar, its label in the overlay's own tooltip (the
// overlay suppresses native ones), with an optional count badge.
import type { ReactNode } from 'react';
import { OverlayTooltip } from '../../ui';
import styles from './panel.module.css';

export function IconButton({
  label,
  onClick,
  children,
  pressed,
  disabled,
  badge,
  testId,
}: {
  label: string;
  onClick: () => void;
  children: ReactNode;
  pressed?: boolean;
  disabled?: boolean;
  badge?: number;
  testId?: string;
}) {
  return (
    <OverlayTooltip label={label} wide={label.length > 40}>
      <button type="button" className={styles.toolButton} aria-label={label} aria-pressed={pressed} disabled={disabled} data-testid={testId} onClick={onClick}>
        {children}
        {badge !== undefined && badge > 0 && <span className={styles.badge}>{badge}</span>}
      </button>
    </OverlayTooltip>
  );
}
