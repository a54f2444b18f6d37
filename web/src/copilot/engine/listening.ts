// Listening on and off: the system-audio capture of the back end, started with the voice-activity
// settings on the chosen output device, paused and resumed, and stopped when the page goes. What
// listening means for the conversation and the heard turns the engine says through the host.
import { invoke } from '../../bridge';
import { userFacingMessage } from '../../ai';
import type { StatePatch, SystemAudioState } from './store';

export interface ListeningHost {
  state(): SystemAudioState;
  set(patch: StatePatch): void;
  // The selected output device's id ("" or "default": the system's default).
  outputDeviceId(): string;
  // Grows the window to show the panel.
  grow(): void;
  // Access is granted and listening begins: the conversation it fills is made ready at once
  // (the one before it is saved meanwhile).
  beginPeriod(): void;
  // Listening ends: what is on its way or held of the heard speech is dropped.
  endPeriod(): void;
  // Writes what is unsaved.
  flush(): Promise<void>;
}

// The back end's device argument: null for the system's default.
export function outputDeviceArg(id: string): string | null {
  return id === '' || id === 'default' ? null : id;
}

export class Listening {
  // Counts the starts, so the answer about a capture found running at attach is not taken for
  // one about a capture this page started since.
  private starts = 0;

  constructor(private readonly host: ListeningHost) {}

  start = async (): Promise<void> => {
    this.starts++;
    this.host.set({ error: '' });
    let access: boolean;
    try {
      access = await invoke('check_system_audio_access');
    } catch (reason) {
      this.host.set({ error: userFacingMessage(reason) || 'Failed to start capture', isPopoverOpen: true });
      return;
    }
    if (!access) {
      this.host.set({ setupRequired: true, isPopoverOpen: true });
      this.host.grow();
      return;
    }
    this.host.beginPeriod();
    this.host.set({ capturing: true, isPaused: false, setupRequired: false });
    try {
      await invoke('stop_system_audio_capture');
      await this.startSystemCapture();
    } catch (reason) {
      // Listening stays on: the listen button shows the error, and pressing it stops and clears it.
      this.host.set({ error: userFacingMessage(reason) || 'Failed to start capture', isPopoverOpen: true });
      this.host.grow();
    }
  };

  stop = async (): Promise<void> => {
    this.host.endPeriod();
    this.host.set({
      capturing: false,
      isProcessing: false,
      isAIProcessing: false,
      isPopoverOpen: false,
      isPaused: false,
      lastTranscription: '',
      lastAIResponse: '',
      error: '',
    });
    const flushed = this.host.flush();
    try {
      await invoke('stop_system_audio_capture');
    } catch (reason) {
      this.host.set({ error: `Failed to stop capture: ${userFacingMessage(reason)}` });
    }
    await flushed;
  };

  pause = async (): Promise<void> => {
    try {
      await invoke('stop_system_audio_capture');
    } catch (reason) {
      console.error('Failed to pause capture:', reason);
    }
    this.host.set({ isPaused: true });
  };

  resume = async (): Promise<void> => {
    this.host.set({ isPaused: false });
    try {
      await this.startSystemCapture();
    } catch (reason) {
      this.host.set({ error: `Failed to resume: ${userFacingMessage(reason)}` });
    }
  };

  // A capture left running by a page that went away without stopping it (its web process
  // ended, say) is nobody's: while this page does not listen, it is stopped.
  stopOrphan(stillAttached: () => boolean): void {
    const starts = this.starts;
    invoke('get_capture_status').then(
      (running) => {
        if (running && stillAttached() && starts === this.starts && !this.host.state().capturing) {
          invoke('stop_system_audio_capture').catch(() => {});
        }
      },
      () => {},
    );
  }

  // The page is closed or reloaded: what it listened to stops with it.
  stopForPage(): void {
    const s = this.host.state();
    if (!s.capturing) return;
    invoke('stop_system_audio_capture').catch(() => {});
    if (s.micEnabled) invoke('stop_mic_capture').catch(() => {});
  }

  // The engine lets go of the page: listening ends without a word to the user.
  release(): void {
    if (!this.host.state().capturing) return;
    this.host.set({ capturing: false, isPaused: false, isProcessing: false });
    invoke('stop_system_audio_capture').catch(() => {});
  }

  private startSystemCapture(): Promise<null> {
    return invoke('start_system_audio_capture', {
      vadConfig: this.host.state().vadConfig,
      deviceId: outputDeviceArg(this.host.outputDeviceId()),
    });
  }
}
