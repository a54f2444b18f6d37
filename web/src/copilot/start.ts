// What a routed window starts of the copilot before it renders: the last known hosted prompt
// texts from the cache (so they hold from the first request on), and the warm-up the sign-in
// flow runs whenever a session is present; and its places in the overlay bar.
import { setSessionHooks } from '../backend';
import { provideOverlayBarParts } from '../shell';
import { NativeMicListener } from './engine/NativeMicListener';
import { useSystemAudio } from './engine/useSystemAudio';
import { SystemAudio } from './panel/SystemAudio';
import { hydrateFromCache, warmPrompts } from './prompts/catalogue';

let started = false;

export function startCopilot(): void {
  if (started) return;
  started = true;
  hydrateFromCache();
  setSessionHooks({ warmPrompts: (force) => void warmPrompts(force) });
  provideOverlayBarParts({ copilot: COPILOT_BAR_PARTS });
}

// What the overlay bar shows of the copilot: its engine, the listen buttons with the panel, and
// the microphone listener.
export const COPILOT_BAR_PARTS = { useSystemAudio, Control: SystemAudio, MicListener: NativeMicListener };
