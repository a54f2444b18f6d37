// When the panel below the bar opens and closes by itself. It belongs to listening and to
// answers: it opens (with the window grown to hold it) when the first of them comes, so listening
// shows it from its start, and it closes when none is left. It also opens at the first sign of
// speech of a listening period. A setup to do or an error always shows it. Once the user closed
// it while listening it stays as they left it, until a new or opened conversation.
import { STORAGE_KEYS, safeLocalStorage } from '../../data';
import type { SystemAudioState } from './store';

export class PanelVisibility {
  private dismissed = safeLocalStorage.getItem(STORAGE_KEYS.PANEL_DISMISSED) === 'true';
  private autoOpened = false;
  private lastWanted: boolean | null = null;

  constructor(private readonly grow: () => void) {}

  setDismissed(dismissed: boolean): void {
    this.dismissed = dismissed;
    safeLocalStorage.setItem(STORAGE_KEYS.PANEL_DISMISSED, dismissed ? 'true' : 'false');
  }

  // A listening period begins: its first speech may open the panel again.
  listeningStarted(): void {
    this.autoOpened = false;
  }

  // The state with the panel open or closed as the rest of it asks.
  settle = (s: SystemAudioState): SystemAudioState => {
    if (s.setupRequired || s.error) {
      this.lastWanted = null;
      if (s.isPopoverOpen) return s;
      this.grow();
      return { ...s, isPopoverOpen: true };
    }
    if (this.dismissed) return s;
    let out = s;
    const wanted = s.capturing || s.isAIProcessing || s.isChatProcessing || s.lastAIResponse !== '' || s.chatResponse !== '';
    if (wanted !== this.lastWanted) {
      this.lastWanted = wanted;
      if (!wanted && s.isPopoverOpen) out = { ...out, isPopoverOpen: false };
      if (wanted && !s.isPopoverOpen) {
        out = { ...out, isPopoverOpen: true };
        this.grow();
      }
    }
    const heard = s.conversation.messages.some((m) => m.role === 'user' && m.origin !== 'chat');
    if (s.capturing && !this.autoOpened && (s.isProcessing || s.isAIProcessing || heard)) {
      this.autoOpened = true;
      if (!out.isPopoverOpen) out = { ...out, isPopoverOpen: true };
      this.grow();
    }
    return out;
  };
}
