// What the overlay window starts of the copilot before it renders: the prompt texts, and its
// places in the overlay bar.
import { provideOverlayBarParts } from '../shell';
import { NativeMicListener } from './engine/NativeMicListener';
import { useSystemAudio } from './engine/useSystemAudio';
import { SystemAudio } from './panel/SystemAudio';
import { startCopilotPrompts } from './startPrompts';

let started = false;

export function startCopilot(): void {
  startCopilotPrompts();
  if (started) return;
  started = true;
  provideOverlayBarParts({ copilot: COPILOT_BAR_PARTS });
}

// What the overlay bar shows of the copilot: its engine, the listen buttons with the panel, and
// the microphone listener.
export const COPILOT_BAR_PARTS = { useSystemAudio, Control: SystemAudio, MicListener: NativeMicListener };
