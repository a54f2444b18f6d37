// What the engine hears from the page around it: the dashboard's requests through local storage
// (start listening, open a conversation), quick actions changed in another window, and the page
// being hidden or going away.
import { STORAGE_KEYS, START_LISTENING_KEY, readConversationSelected } from '../../data';

export interface PageSignals {
  startListening(): void;
  openConversation(id: string): void;
  quickActionsChanged(): void;
  // Hidden, or about to go away: what is unsaved is written.
  hidden(): void;
  // Closed or reloaded: what it listened to stops with it, so a new page starts from "Start
  // listening" with nothing running behind it.
  gone(): void;
}

// Starts listening to the page; the function returned stops it.
export function watchPage(signals: PageSignals): () => void {
  if (typeof window === 'undefined') return () => {};
  const onStorage = (e: StorageEvent) => {
    if (e.key === START_LISTENING_KEY && e.newValue !== null) signals.startListening();
    if (e.key === STORAGE_KEYS.SELECTED_CONVERSATION_EVENT && e.newValue !== null) {
      const selected = readConversationSelected(e.newValue);
      if (selected) signals.openConversation(selected.id);
    }
    if (e.key === STORAGE_KEYS.SYSTEM_AUDIO_QUICK_ACTIONS || e.key === null) signals.quickActionsChanged();
  };
  const onVisibility = () => {
    if (document.visibilityState === 'hidden') signals.hidden();
  };
  const onPageHide = () => {
    signals.hidden();
    signals.gone();
  };
  window.addEventListener('storage', onStorage);
  window.addEventListener('pagehide', onPageHide);
  document.addEventListener('visibilitychange', onVisibility);
  return () => {
    window.removeEventListener('storage', onStorage);
    window.removeEventListener('pagehide', onPageHide);
    document.removeEventListener('visibilitychange', onVisibility);
  };
}
