// The authenticated POST behind every server function.
import { getAccessToken, isSigningOut, refreshAccessToken, signOut } from './auth';
import { getCachedToken } from './client';
import { fnUrl, getBackendConfig } from './config';
import { pageFetch, pluginFetch } from './transport';

export const NOT_SIGNED_IN = 'Not signed in.';
export const SESSION_EXPIRED = 'Your session expired. Please sign in again.';

export interface ManagedFetchOptions {
  // Read the body while it arrives (the web view's own fetch); otherwise the `http` plugin.
  stream?: boolean;
  contentType?: string;
  signal?: AbortSignal;
}

// A token for a request the server refused with `rejected`. When another request has already
// refreshed the session meanwhile, its token is used as it is; otherwise one shared refresh runs.
async function tokenAfter401(rejected: string): Promise<string | null> {
  const current = getCachedToken();
  if (current && current !== rejected) return current;
  return refreshAccessToken();
}

// Gives the raw response; checking its status is the caller's job. Fails with "Not signed in."
// before any request when there is no session, and signs out when a refreshed token is refused too.
export async function managedFetch(name: string, body: BodyInit | null | undefined, options: ManagedFetchOptions = {}): Promise<Response> {
  const config = await getBackendConfig();
  const token = await getAccessToken();
  if (!token) throw new Error(NOT_SIGNED_IN);

  const fetcher = options.stream ? pageFetch : pluginFetch;
  const url = fnUrl(config, name);
  const send = (bearer: string) =>
    fetcher(url, {
      method: 'POST',
      headers: {
        apikey: config.publishableKey,
        Authorization: `Bearer ${bearer}`,
        'Content-Type': options.contentType || 'application/json',
      },
      body: body ?? null,
      signal: options.signal,
    });

  let response = await send(token);
  if (response.status !== 401) return response;

  const fresh = await tokenAfter401(token);
  if (fresh) {
    await response.body?.cancel().catch(() => {});
    response = await send(fresh);
    if (response.status !== 401) return response;
  }
  await response.body?.cancel().catch(() => {});
  // A sign-out already running (its own last synchronisation may be what failed here) finishes
  // by itself; starting another would wait on it for ever.
  if (!isSigningOut()) await signOut().catch(() => {});
  throw new Error(SESSION_EXPIRED);
}
