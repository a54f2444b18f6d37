import { X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useWindowEvent } from '../hooks/useWindowEvent';
import styles from './toast.module.css';
import { addToast, readToast, TOAST_EVENT, type ToastRecord } from './toast';

// Shows this window's toasts at the bottom right, each for its duration.
export function Toaster() {
  const [toasts, setToasts] = useState<ToastRecord[]>([]);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  const remove = (id: number) => {
    const t = timers.current.get(id);
    if (t !== undefined) clearTimeout(t);
    timers.current.delete(id);
    setToasts((list) => list.filter((x) => x.id !== id));
  };

  useWindowEvent(TOAST_EVENT, (e) => {
    const record = readToast((e as CustomEvent<unknown>).detail);
    if (!record) return;
    setToasts((list) => addToast(list, record));
    if (record.duration > 0)
      timers.current.set(
        record.id,
        setTimeout(() => remove(record.id), record.duration),
      );
  });

  useEffect(() => {
    const all = timers.current;
    return () => {
      for (const t of all.values()) clearTimeout(t);
      all.clear();
    };
  }, []);

  return (
    <ol className={styles.list} aria-live="polite" data-testid="toaster">
      {toasts.map((t) => (
        <li key={t.id} className={`${styles.toast} ${styles[t.variant]}`} role={t.variant === 'error' ? 'alert' : 'status'}>
          <div className={styles.text}>
            <strong>{t.title}</strong>
            {t.description && <span className={styles.description}>{t.description}</span>}
          </div>
          <button type="button" className={styles.close} aria-label="Close" onClick={() => remove(t.id)}>
            <X size={14} />
          </button>
        </li>
      ))}
    </ol>
  );
}
