// The two ways a page reaches the network. Ordinary requests go through the program's `http`
// plugin (the native side makes them, so the page's own network policy stays closed); a streamed
// chat answer uses the web view's own fetch, whose body can be read while it arrives.
import { httpFetch } from '../bridge';

export type FetchLike = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

let hostFetch: FetchLike | null = null;

// Tests hand in a scripted fetch in place of the plugin's; null goes back to the plugin.
export function setHostFetch(fetcher: FetchLike | null): void {
  hostFetch = fetcher;
}

// Fetch through the `http` plugin.
export const pluginFetch: FetchLike = (input, init) => (hostFetch ?? httpFetch)(input, init);

// The web view's own fetch, looked up per call so tests can replace it.
export const pageFetch: FetchLike = (input, init) => globalThis.fetch(input, init);
