import { useId, type ReactNode } from 'react';
import { Switch } from '../../ui';
import styles from './settings.module.css';

// One titled card of a settings page.
export function SettingsSection({ title, description, children, testId }: { title: ReactNode; description?: ReactNode; children: ReactNode; testId?: string }) {
  const id = useId();
  return (
    <section className={styles.section} aria-labelledby={id} data-testid={testId}>
      <h2 id={id} className={styles.sectionTitle}>
        {title}
      </h2>
      {description && <p className={styles.sectionDescription}>{description}</p>}
      {children}
    </section>
  );
}

// A setting that is on or off: what it is, what it does now, and its switch.
export function ToggleRow({
  label,
  detail,
  checked,
  onChange,
  switchLabel,
  disabled,
}: {
  label: ReactNode;
  detail?: ReactNode;
  checked: boolean;
  onChange: (on: boolean) => void;
  switchLabel: string;
  disabled?: boolean;
}) {
  return (
    <div className={styles.row}>
      <div className={styles.rowText}>
        <span className={styles.rowLabel}>{label}</span>
        {detail && <span className={styles.muted}>{detail}</span>}
      </div>
      <Switch checked={checked} onCheckedChange={onChange} label={switchLabel} disabled={disabled} />
    </div>
  );
}
