// Window events of the synchronisation layer.

// Sent on every change of the engine's status; the detail is the status.
export const SYNC_EVENT = 'tavelin-sync';
// Sent when synced settings changed under the page (pulled from another device, or wiped); the
// detail's `keys` names them.
export const KV_UPDATED_EVENT = 'tavelin-kv-updated';

export function dispatchWindowEvent(name: string, detail: unknown): void {
  if (typeof window === 'undefined' || typeof window.dispatchEvent !== 'function') return;
  window.dispatchEvent(new CustomEvent(name, { detail }));
}
