// The one hosted-backend client of the page and the access token the server calls present.
import type { SupabaseClient } from '@supabase/supabase-js';
import { getBackendConfig, type BackendConfig } from './config';
import { readLocal, removeLocal, writeLocal } from './storage';
import { pluginFetch, type FetchLike } from './transport';

// Local-storage key of the persisted session; every window of the program shares it.
export const AUTH_STORAGE_KEY = 'tavelin-auth';

export interface SessionStorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

const pageStorage: SessionStorageLike = { getItem: readLocal, setItem: writeLocal, removeItem: removeLocal };

// The client library is a chunk of its own, about as large as React, that no window needs for its
// first frame: the sign-in state asks for the session right after that frame (the dashboard's
// page asks before its first render), and the library loads then.
const loadLibrary = () => import('@supabase/supabase-js');

export async function createBackendClient(config: BackendConfig, fetcher: FetchLike = pluginFetch, storage: SessionStorageLike = pageStorage): Promise<SupabaseClient> {
  const { createClient } = await loadLibrary();
  return createClient(config.url, config.publishableKey, {
    auth: {
      storageKey: AUTH_STORAGE_KEY,
      storage,
      persistSession: true,
      autoRefreshToken: true,
      // The program's pages never receive sign-in links in their address.
      detectSessionInUrl: false,
    },
    global: { fetch: fetcher },
  });
}

let shared: Promise<SupabaseClient> | null = null;

// Created on first use and never replaced (a failed settings read is retried on the next use).
export function getBackendClient(): Promise<SupabaseClient> {
  if (!shared) {
    // The settings and the library load side by side.
    const library = loadLibrary();
    library.catch(() => {});
    shared = getBackendConfig().then(async (config) => {
      await library;
      return createBackendClient(config);
    });
    shared.catch(() => {
      shared = null;
    });
  }
  return shared;
}

// Starts making the client, for a window whose first frame comes before the sign-in state asks
// for it; a failure is the first caller's to report.
export function startBackendClient(): void {
  getBackendClient().catch(() => {});
}

let cachedToken: string | null = null;

// Mirrors the latest session read or authentication event.
export function setCachedToken(token: string | null | undefined): void {
  cachedToken = token ? token : null;
}

export function getCachedToken(): string | null {
  return cachedToken;
}

// Hosted calls are possible exactly while a token is cached.
export function isManagedModeEnabled(): boolean {
  return cachedToken !== null;
}

export function isAuthConfigured(): boolean {
  return true;
}
