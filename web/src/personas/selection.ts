// Which persona is selected, in local storage: its local id (this device only) and the current
// system-prompt text, which the copilot layers on top of its own base prompt.
import { safeLocalStorage, STORAGE_KEYS } from '../data';

export interface SelectablePersona {
  id: number;
  prompt: string;
}

export function readSelectedPromptId(): number | null {
  const text = safeLocalStorage.getItem(STORAGE_KEYS.SELECTED_SYSTEM_PROMPT_ID);
  if (text === null || !/^\d+$/.test(text.trim())) return null;
  const id = Number(text.trim());
  return Number.isSafeInteger(id) ? id : null;
}

export function storeSelection(persona: SelectablePersona): void {
  safeLocalStorage.setItem(STORAGE_KEYS.SYSTEM_PROMPT, persona.prompt);
  safeLocalStorage.setItem(STORAGE_KEYS.SELECTED_SYSTEM_PROMPT_ID, String(persona.id));
}

export function clearStoredSelection(): void {
  safeLocalStorage.removeItem(STORAGE_KEYS.SELECTED_SYSTEM_PROMPT_ID);
}

export type Reconciliation<P> =
  | { kind: 'none' }
  | { kind: 'apply'; persona: P }
  // The selected persona is gone; `restoreDefault` when no prompt text is stored either.
  | { kind: 'clear'; restoreDefault: boolean };

// What a freshly loaded list means for the selection. A selected persona that is no longer in
// the list (deleted here or on another device) clears the selection, even when the list is now
// empty; the text in use stays until another persona is chosen.
export function reconcileSelection<P extends SelectablePersona>(list: readonly P[], selectedId: number | null, storedPrompt: string | null): Reconciliation<P> {
  if (selectedId === null) return { kind: 'none' };
  const persona = list.find((p) => p.id === selectedId);
  if (persona) return { kind: 'apply', persona };
  return { kind: 'clear', restoreDefault: !storedPrompt?.trim() };
}
