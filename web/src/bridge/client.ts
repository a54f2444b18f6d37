import type { ArgsParam, CommandName, CommandResult } from './commands';
import { errorText } from './errors';
import type { EventMap, EventName } from './events';
import { bridgeHost, type BridgeEvent, type Unlisten } from './host';

export type { BridgeEvent, Unlisten } from './host';

export const BRIDGE_MISSING = 'Tavelin bridge is not available';

// Calls a back-end command. Resolves with its JSON result, rejects with its error text.
export async function invoke<K extends CommandName>(cmd: K, ...rest: ArgsParam<K>): Promise<CommandResult<K>> {
  const host = bridgeHost();
  if (!host) throw BRIDGE_MISSING;
  const args = (rest[0] ?? {}) as Record<string, unknown>;
  try {
    return (await host.invoke(cmd, args)) as CommandResult<K>;
  } catch (reason) {
    throw errorText(reason);
  }
}

// Subscribes to a back-end event; resolves with the function that ends the subscription.
// The handler gets the event's name, its subscription id and the payload. The returned function
// may be called more than once; a failure to unsubscribe on the back end is only logged.
export async function listen<E extends EventName>(event: E, handler: (event: BridgeEvent<EventMap[E]>) => void): Promise<Unlisten> {
  const host = bridgeHost();
  if (!host) throw BRIDGE_MISSING;
  let done = false;
  let un: () => unknown;
  try {
    un = await host.listen(event, (e) => {
      if (!done) handler(e as BridgeEvent<EventMap[E]>);
    });
  } catch (reason) {
    throw errorText(reason);
  }
  const warn = (reason: unknown) => console.warn(`unlisten ${event} failed:`, errorText(reason));
  return () => {
    if (done) return;
    done = true;
    try {
      Promise.resolve(un()).catch(warn);
    } catch (reason) {
      warn(reason);
    }
  };
}

// Subscribes for as long as `signal` is not aborted. Unlike `listen`, the caller may give up
// before the subscription is made: an abort that comes first ends it as soon as it exists, so
// no handler outlives its owner (a component that went away while `listen` was pending).
export function listenUntil<E extends EventName>(
  event: E,
  handler: (payload: EventMap[E]) => void,
  signal: AbortSignal,
  onError: (error: string) => void = (e) => console.warn(`listen ${event} failed:`, e),
): void {
  if (signal.aborted) return;
  listen(event, (e) => {
    if (!signal.aborted) handler(e.payload);
  }).then(
    (un) => {
      if (signal.aborted) un();
      else signal.addEventListener('abort', un, { once: true });
    },
    (error: string) => {
      if (!signal.aborted) onError(error);
    },
  );
}

// Sends an event to every window (and the back end's listeners).
export async function emit(event: string, payload?: unknown): Promise<void> {
  const host = bridgeHost();
  if (!host) throw BRIDGE_MISSING;
  try {
    await host.emit(event, payload);
  } catch (reason) {
    throw errorText(reason);
  }
}

// The label of the window this page runs in, or null when the shell did not tell.
export function currentWindowLabel(): string | null {
  const label = bridgeHost()?.label;
  return typeof label === 'string' && label.length > 0 ? label : null;
}

// True when the page runs inside the desktop program (its bridge object is present).
export function isDesktopShell(): boolean {
  return bridgeHost() !== null;
}
