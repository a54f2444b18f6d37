// Signals between windows through local storage: the storage event fires only in the other
// windows, which is exactly who should act on them.
import { safeLocalStorage } from './safeLocalStorage';
import { CONVERSATIONS_CHANGED_KEY, START_LISTENING_KEY, STORAGE_KEYS } from './storageKeys';

export interface ConversationSelected {
  id: string;
  timestamp: number;
}

// Asks the overlay to open a conversation.
export function signalConversationSelected(id: string, now: () => number = Date.now): void {
  safeLocalStorage.setItem(STORAGE_KEYS.SELECTED_CONVERSATION_EVENT, JSON.stringify({ id, timestamp: now() }));
}

// Asks the overlay to start listening.
export function signalStartListening(now: () => number = Date.now): void {
  safeLocalStorage.setItem(START_LISTENING_KEY, JSON.stringify({ t: now() }));
}

// Tells the other windows that the stored conversations changed. The value only has to differ
// from the last one for the storage event to fire.
export function signalConversationsChanged(now: () => number = Date.now): void {
  safeLocalStorage.setItem(CONVERSATIONS_CHANGED_KEY, `${now()}:${Math.random().toString(36).slice(2, 8)}`);
}

// Reads a selection signal's value; null for anything but {id: text, timestamp: number}.
export function readConversationSelected(value: string | null): ConversationSelected | null {
  if (value === null) return null;
  try {
    const v = JSON.parse(value) as Partial<ConversationSelected>;
    return typeof v.id === 'string' && v.id !== '' && typeof v.timestamp === 'number' ? { id: v.id, timestamp: v.timestamp } : null;
  } catch {
    return null;
  }
}
