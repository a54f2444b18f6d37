// Where the hosted backend lives and which key the program presents to it. The values are build
// settings of the program, overridable when it starts; the page reads the effective ones from the
// back end once and keeps them for its lifetime.
import { invoke } from '../bridge';

export interface BackendConfig {
  // Base of the authentication service, the tables and the remote procedures.
  url: string;
  // Base of the server functions.
  functionsUrl: string;
  // Sent with every request as `apikey`.
  publishableKey: string;
}

export const MANAGED_CHAT_MODEL = 'openai/gpt-5-nano';
export const MANAGED_EMBEDDING_MODEL = 'text-embedding-3-small';
export const STT_ATTEMPT_TIMEOUTS_MS: readonly number[] = [12000, 20000, 30000];
export const STT_RETRY_BACKOFF_MS: readonly number[] = [400, 1200];
export const OTP_LENGTH = 8;

let pending: Promise<BackendConfig> | null = null;

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

// Checks the reply of `get_backend_settings`; a reply the page cannot use is a failure of its own,
// not a client pointed at "undefined".
export function parseBackendSettings(reply: unknown): BackendConfig {
  const r = (reply && typeof reply === 'object' ? reply : {}) as Record<string, unknown>;
  const config = { url: text(r.url), functionsUrl: text(r.functionsUrl), publishableKey: text(r.publishableKey) };
  for (const [key, value] of Object.entries(config)) {
    if (!value) throw new Error(`Failed to read the backend settings: \`${key}\` is missing`);
  }
  for (const key of ['url', 'functionsUrl'] as const) {
    let parsed: URL;
    try {
      parsed = new URL(config[key]);
    } catch {
      throw new Error(`Failed to read the backend settings: \`${key}\` is not an address: ${config[key]}`);
    }
    if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') {
      throw new Error(`Failed to read the backend settings: \`${key}\` is not an http(s) address: ${config[key]}`);
    }
  }
  return config;
}

// The effective settings, read once per page. A failed read is not kept, so a later call tries again.
export function getBackendConfig(): Promise<BackendConfig> {
  if (!pending) {
    pending = invoke('get_backend_settings').then(parseBackendSettings, (reason: unknown) => {
      throw new Error(`Failed to read the backend settings: ${String(reason)}`);
    });
    pending.catch(() => {
      pending = null;
    });
  }
  return pending;
}

// A server function's address: the functions base without a trailing "/", then "/" and the name.
export function fnUrl(config: BackendConfig, name: string): string {
  return `${config.functionsUrl.replace(/\/+$/, '')}/${name}`;
}
