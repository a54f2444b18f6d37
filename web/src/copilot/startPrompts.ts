// What every routed window starts of the copilot before it renders: the last known hosted prompt
// texts from the cache (so they hold from the first request on), and the warm-up the sign-in flow
// runs whenever a session is present. A module of its own, so a window without the overlay bar
// (the dashboard) loads none of the live engine or the panel with it.
import { setSessionHooks } from '../backend';
import { hydrateFromCache, warmPrompts } from './prompts/catalogue';

let started = false;

export function startCopilotPrompts(): void {
  if (started) return;
  started = true;
  hydrateFromCache();
  setSessionHooks({ warmPrompts: (force) => void warmPrompts(force) });
}
