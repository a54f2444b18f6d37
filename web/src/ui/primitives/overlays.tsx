// Radix primitives with the program's look. Content is portalled to the body so it escapes
// scrolling containers.
import { Dialog as D, DropdownMenu as M, Popover as P, Switch as S, Tooltip as T } from 'radix-ui';
import type { ReactNode } from 'react';
import styles from './primitives.module.css';

export function TooltipProvider({ children }: { children: ReactNode }) {
  return <T.Provider delayDuration={300}>{children}</T.Provider>;
}

export function Tooltip({ content, children, side = 'top' }: { content: ReactNode; children: ReactNode; side?: 'top' | 'right' | 'bottom' | 'left' }) {
  return (
    <T.Root>
      <T.Trigger asChild>{children}</T.Trigger>
      <T.Portal>
        <T.Content side={side} sideOffset={6} className={styles.tooltip}>
          {content}
        </T.Content>
      </T.Portal>
    </T.Root>
  );
}

export function Popover({ trigger, children, open, onOpenChange }: { trigger: ReactNode; children: ReactNode; open?: boolean; onOpenChange?: (open: boolean) => void }) {
  return (
    <P.Root open={open} onOpenChange={onOpenChange}>
      <P.Trigger asChild>{trigger}</P.Trigger>
      <P.Portal>
        <P.Content sideOffset={6} className={styles.popover}>
          {children}
        </P.Content>
      </P.Portal>
    </P.Root>
  );
}

export interface MenuItem {
  label: string;
  onSelect: () => void;
  icon?: ReactNode;
}

export function Menu({ trigger, label, items }: { trigger: ReactNode; label?: ReactNode; items: MenuItem[] }) {
  return (
    <M.Root>
      <M.Trigger asChild>{trigger}</M.Trigger>
      <M.Portal>
        <M.Content align="end" sideOffset={6} className={styles.menu}>
          {label !== undefined && <M.Label className={styles.menuLabel}>{label}</M.Label>}
          {items.map((item) => (
            <M.Item key={item.label} className={styles.menuItem} onSelect={item.onSelect}>
              {item.icon}
              {item.label}
            </M.Item>
          ))}
        </M.Content>
      </M.Portal>
    </M.Root>
  );
}

export function Dialog({
  open,
  onOpenChange,
  title,
  description,
  children,
  actions,
  wide = false,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  actions?: ReactNode;
  // For a document or a walkthrough: the dialog takes up to 800 px of the window's width.
  wide?: boolean;
}) {
  return (
    <D.Root open={open} onOpenChange={onOpenChange}>
      <D.Portal>
        <D.Overlay className={styles.dialogOverlay} />
        <D.Content className={wide ? `${styles.dialogContent} ${styles.dialogWide}` : styles.dialogContent}>
          <D.Title className={styles.dialogTitle}>{title}</D.Title>
          {description ? <D.Description className={styles.dialogDescription}>{description}</D.Description> : <D.Description hidden />}
          {children}
          {actions && <div className={styles.dialogActions}>{actions}</div>}
        </D.Content>
      </D.Portal>
    </D.Root>
  );
}

export function Switch({
  checked,
  onCheckedChange,
  disabled,
  label,
}: {
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  disabled?: boolean;
  label: string;
}) {
  return (
    <S.Root className={styles.switch} checked={checked} onCheckedChange={onCheckedChange} disabled={disabled} aria-label={label}>
      <S.Thumb className={styles.switchThumb} />
    </S.Root>
  );
}
