// The one notification helper. A toast is a DOM event on this window, so it shows only in the
// window that raised it; the Toaster there keeps the newest few.
export const TOAST_EVENT = 'tavelin-toast';
export const TOAST_LIMIT = 4;
export const DEFAULT_TOAST_DURATION = 3200;

export type ToastVariant = 'success' | 'error' | 'info' | 'loading';

export interface ToastRecord {
  id: number;
  title: string;
  description?: string;
  variant: ToastVariant;
  // Milliseconds on screen; 0 keeps it until closed.
  duration: number;
}

export interface ToastOptions {
  description?: string;
  variant?: ToastVariant;
  duration?: number;
}

let counter = 0;

export function buildToast(title: string, options: ToastOptions = {}): ToastRecord {
  counter += 1;
  const record: ToastRecord = {
    id: counter,
    title,
    variant: options.variant ?? 'success',
    duration: options.duration ?? DEFAULT_TOAST_DURATION,
  };
  if (options.description !== undefined) record.description = options.description;
  return record;
}

export function toast(title: string, options: ToastOptions = {}): void {
  try {
    window.dispatchEvent(new CustomEvent<ToastRecord>(TOAST_EVENT, { detail: buildToast(title, options) }));
  } catch {
    // No window (or one that refuses events): nothing to show it in.
  }
}

// The detail of a toast event, or null when it is not one (no numeric id).
export function readToast(detail: unknown): ToastRecord | null {
  if (!detail || typeof detail !== 'object') return null;
  const d = detail as Partial<ToastRecord>;
  if (typeof d.id !== 'number' || !Number.isFinite(d.id)) return null;
  return {
    id: d.id,
    title: typeof d.title === 'string' ? d.title : '',
    ...(typeof d.description === 'string' ? { description: d.description } : {}),
    variant: d.variant === 'error' || d.variant === 'info' || d.variant === 'loading' ? d.variant : 'success',
    duration: typeof d.duration === 'number' && d.duration >= 0 ? d.duration : DEFAULT_TOAST_DURATION,
  };
}

// The list after a new toast: the previous last three and the new one.
export function addToast(list: readonly ToastRecord[], next: ToastRecord): ToastRecord[] {
  return [...list.slice(-(TOAST_LIMIT - 1)), next];
}
