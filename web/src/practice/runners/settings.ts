// Where this window's runners load Python and SQLite from: settings of the program, read once.
import { invoke, type RuntimeSettings } from '../../bridge';

export type RuntimeName = 'python' | 'sql';

let pending: Promise<RuntimeSettings> | null = null;

function readSettings(reply: unknown): RuntimeSettings {
  const r = (reply && typeof reply === 'object' ? reply : {}) as Record<string, unknown>;
  const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');
  return {
    pythonBaseUrl: text(r.pythonBaseUrl),
    pythonVersion: text(r.pythonVersion),
    sqlBaseUrl: text(r.sqlBaseUrl),
    sqlVersion: text(r.sqlVersion),
  };
}

function runtimeSettings(): Promise<RuntimeSettings> {
  if (!pending) {
    pending = invoke('get_runtime_settings').then(readSettings);
    pending.catch(() => {
      pending = null;
    });
  }
  return pending;
}

// "<base>/<version>/" as an absolute address; a base that is a path is one of the page's origin.
export function runtimeFolder(base: string, version: string, pageUrl: string): string {
  if (!base || !version) throw new Error('No runtime address is configured.');
  return new URL(`${base.replace(/\/+$/, '')}/${encodeURIComponent(version)}/`, pageUrl).href;
}

export async function runtimeFolderOf(name: RuntimeName): Promise<string> {
  const s = await runtimeSettings();
  return name === 'python' ? runtimeFolder(s.pythonBaseUrl, s.pythonVersion, location.href) : runtimeFolder(s.sqlBaseUrl, s.sqlVersion, location.href);
}
