// Saving the open conversation: 500 ms after its last change, one save at a time. The engine
// counts versions of the conversation it holds against the version last written, so a change
// that lands while a save runs is written by another save right after it (the last change,
// often the final answer, is never left unsaved), and a conversation just read or just begun
// is not written back. A conversation that gives way to another (listening starts again, a new
// conversation) is put aside with what is unsaved of it and written in the background, so that
// nothing the user does next waits for that save.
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
  // Conversations that gave way to another with unsaved changes, waiting for their write.
  private setAside: Conversation[] = [];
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

  // The conversation held now gives way to another: what is unsaved of it is written after the
  // save that runs (if any), and the next one starts with nothing to write. The caller need not
  // wait; a failed write is logged like any other.
  putAside(): Promise<void> {
    this.cancelTimer();
    const held = this.current();
    const unsaved = this.version > this.savedVersion && saveable(held);
    this.replaced();
    if (!unsaved) return this.saving ?? Promise.resolve();
    this.setAside.push(held);
    return this.run();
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
    this.setAside = [];
    if (this.saving) await this.saving;
  }

  private cancelTimer(): void {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
  }

  private run(): Promise<void> {
    if (this.saving) return this.saving;
    const loop = async () => {
      // A failed write of the open conversation is tried again at its next change or flush;
      // the conversations put aside are still written.
      let openFailed = false;
      for (;;) {
        const aside = this.setAside.shift();
        if (aside) {
          await this.writeLogged(aside);
          continue;
        }
        if (openFailed || this.version <= this.savedVersion || !saveable(this.current())) return;
        const version = this.version;
        if (await this.writeLogged(this.current())) this.savedVersion = Math.max(this.savedVersion, version);
        else openFailed = true;
      }
    };
    this.saving = loop().finally(() => {
      this.saving = null;
      // Put aside between the loop's last look and its end.
      if (this.setAside.length > 0) void this.run();
    });
    return this.saving;
  }

  private async writeLogged(snapshot: Conversation): Promise<boolean> {
    try {
      await this.write({ ...snapshot, messages: [...snapshot.messages].reverse() });
      return true;
    } catch (reason) {
      console.error('Failed to save system audio conversation:', reason);
      return false;
    }
  }
}
