// The one hosted-backend client of the page and the access token the server calls present.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';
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

export function createBackendClient(
  config: BackendConfig,
  fetcher: FetchLike = pluginFetch,
  storage: SessionStorageLike = pageStorage,
): SupabaseClient {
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
    shared = getBackendConfig().then((config) => createBackendClient(config));
    shared.catch(() => {
      shared = null;
    });
  }
  return shared;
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
