// Addresses of the outside services this feature calls itself (the embeddings API and the
// page-scraping API with the user's own keys, the host of public repositories' raw files) and the
// review sites research searches are narrowed to: settings of the program, read once per page.
import { invoke, type ServiceSettings } from '../bridge';

export const GITHUB_WEB_HOST = 'github.com';

let pending: Promise<ServiceSettings> | null = null;

function text(v: unknown): string {
  return typeof v === 'string' ? v.trim().replace(/\/+$/, '') : '';
}

export function readServiceSettings(reply: unknown): ServiceSettings {
  const r = (reply && typeof reply === 'object' ? reply : {}) as Record<string, unknown>;
  return {
    openaiUrl: text(r.openaiUrl),
    firecrawlUrl: text(r.firecrawlUrl),
    rawFilesUrl: text(r.rawFilesUrl),
    reviewSites: Array.isArray(r.reviewSites) ? r.reviewSites.filter((s): s is string => typeof s === 'string' && s.trim() !== '') : [],
  };
}

export function getServiceSettings(): Promise<ServiceSettings> {
  if (!pending) {
    pending = invoke('get_service_settings').then(readServiceSettings);
    pending.catch(() => {
      pending = null;
    });
  }
  return pending;
}

// The address of `path` on a service, or a failure naming the missing setting.
export function serviceUrl(base: string, path: string, what: string): string {
  if (!base) throw new Error(`No address is configured for ${what}.`);
  return `${base}${path}`;
}
