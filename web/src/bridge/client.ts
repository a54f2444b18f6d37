import { bridgeHost, type BridgeEvent, type Unlisten } from './host';

export type { BridgeEvent, Unlisten } from './host';

export const BRIDGE_MISSING = 'Tavelin bridge is not available';

// Command failures are one human-readable text. The shell already rejects with a string; a
// thrown Error (a host that misbehaves, or a failure inside the bridge itself) is reduced to
// its message so callers only ever see text.
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === 'object' && 'message' in reason) {
    const m = (reason as { message: unknown }).message;
    if (typeof m === 'string') return m;
  }
  try {
    return JSON.stringify(reason) ?? String(reason);
  } catch {
    return String(reason);
  }
}

// Calls a back-end command. Resolves with its JSON result, rejects with its error text.
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const host = bridgeHost();
  if (!host) throw BRIDGE_MISSING;
  try {
    return (await host.invoke(cmd, args)) as T;
  } catch (reason) {
    throw errorText(reason);
  }
}

// Subscribes to a back-end event; resolves with the function that ends the subscription.
// The handler gets the event's name, its subscription id and the payload. The returned function
// may be called more than once; a failure to unsubscribe on the back end is only logged.
export async function listen<T = unknown>(
  event: string,
  handler: (event: BridgeEvent<T>) => void,
): Promise<Unlisten> {
  const host = bridgeHost();
  if (!host) throw BRIDGE_MISSING;
  let done = false;
  let un: () => unknown;
  try {
    un = await host.listen(event, (e) => {
      if (!done) handler(e as BridgeEvent<T>);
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
