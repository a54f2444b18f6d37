// Saving the open conversation: 500 ms after its last change, one save at a time. The engine
// counts versions of the conversation it holds against the version last written, so a change
// that lands while a save runs is written by another save right after it (the last change,
// often the final answer, is never left unsaved), and a conversation just read or just begun
// is not written back.
import { CONVERSATION_SAVE_DEBOUNCE_MS, saveConversation, type Conversation } from '../../data';
import { pageTimers, type Timers } from './timers';

export interface SaverOptions {
  timers?: Timers;
  // Writes a conversation, its messages oldest first.
  write?: (conversation: Conversation) => Promise<unknown>;
}

// Only a conversation that was begun, changed and holds something is worth a row.
export function saveable(c: Conversation): boolean {
  return c.id !== '' && c.updatedAt !== 0 && c.messages.length > 0;
}

export class ConversationSaver {
  private version = 0;
  private savedVersion = 0;
  private timer: unknown = null;
  private saving: Promise<void> | null = null;
  private readonly timers: Timers;
  private readonly write: (conversation: Conversation) => Promise<unknown>;

  constructor(
    private readonly current: () => Conversation,
    { timers = pageTimers, write = saveConversation }: SaverOptions = {},
  ) {
    this.timers = timers;
    this.write = write;
  }

  // The conversation changed: it is written once the changes pause.
  changed(): void {
    this.version++;
    this.cancelTimer();
    if (!saveable(this.current())) return;
    this.timer = this.timers.set(() => {
      this.timer = null;
      void this.run();
    }, CONVERSATION_SAVE_DEBOUNCE_MS);
  }

  // The conversation held now is a new one, or one just read: nothing to write until it changes.
  replaced(): void {
    this.version++;
    this.savedVersion = this.version;
  }

  // Writes what is unsaved now (stop, page hidden or gone, another conversation opened).
  flush = async (): Promise<void> => {
    this.cancelTimer();
    if (this.saving) await this.saving;
    await this.run();
  };

  // Forgets what is unsaved (it belongs to an account that is gone); a save that runs ends first.
  async discard(): Promise<void> {
    this.cancelTimer();
    this.savedVersion = this.version;
    if (this.saving) await this.saving;
  }

  private cancelTimer(): void {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
  }

  private run(): Promise<void> {
    if (this.saving) return this.saving;
    const loop = async () => {
      while (this.version > this.savedVersion && saveable(this.current())) {
        const version = this.version;
        const snapshot = this.current();
        try {
          await this.write({ ...snapshot, messages: [...snapshot.messages].reverse() });
          this.savedVersion = Math.max(this.savedVersion, version);
        } catch (reason) {
          console.error('Failed to save system audio conversation:', reason);
          return;
        }
      }
    };
    this.saving = loop().finally(() => {
      this.saving = null;
    });
    return this.saving;
  }
}
