// The two ways a page reaches the network. Ordinary requests go through the program's `http`
// plugin (the native side makes them, so the page's own network policy stays closed); a streamed
// chat answer uses the web view's own fetch, whose body can be read while it arrives.

export type FetchLike = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

let hostFetch: FetchLike | null = null;

// The program's entry hands in the plugin's fetch; tests hand in a scripted one.
export function setHostFetch(fetcher: FetchLike | null): void {
  hostFetch = fetcher;
}

// Fetch through the `http` plugin (or, before one is installed, the web view's own).
export const pluginFetch: FetchLike = (input, init) => (hostFetch ?? globalThis.fetch)(input, init);

// The web view's own fetch, looked up per call so tests can replace it.
export const pageFetch: FetchLike = (input, init) => globalThis.fetch(input, init);
