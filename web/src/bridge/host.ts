// The page side of the native bridge. The shell injects `window.__TAVELIN__` at document start;
// everything else in the interface reaches the back end through this module.

export type Unlisten = () => void;

// One delivery of a back-end event to a page listener.
export interface BridgeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

// What the shell injects. `invoke` rejects with the plain error text of the command; the
// function `listen` resolves with may return a promise of its own (the back end's unlisten).
export interface TavelinHost {
  readonly label?: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: BridgeEvent) => void): Promise<() => unknown>;
  emit(event: string, payload?: unknown): Promise<unknown> | void;
}

declare global {
  interface Window {
    __TAVELIN__?: TavelinHost;
  }
}

let injected: TavelinHost | null = null;

// Tests (and tools that run the interface outside the program) hand in their own host.
// `null` goes back to the one the shell injected.
export function setBridgeHost(host: TavelinHost | null): void {
  injected = host;
}

export function bridgeHost(): TavelinHost | null {
  if (injected) return injected;
  const g = globalThis as { __TAVELIN__?: TavelinHost };
  return g.__TAVELIN__ ?? null;
}
