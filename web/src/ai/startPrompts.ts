// What every routed window starts of the prompt catalogue before it renders: the last known hosted
// prompt texts from the cache (so they hold from the first request on), and the warm-up the
// sign-in flow runs whenever a session is present.
import { setSessionHooks } from '../backend';
import { hydrateFromCache, warmPrompts } from './prompts/catalogue';

let started = false;

export function startPrompts(): void {
  if (started) return;
  started = true;
  hydrateFromCache();
  setSessionHooks({ warmPrompts: (force) => void warmPrompts(force) });
}
