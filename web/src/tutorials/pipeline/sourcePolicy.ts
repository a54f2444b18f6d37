// How a lesson's sources are classified: the policy's host list is a setting of the content
// pipeline (sourcePolicy.json), read here.
import policy from './sourcePolicy.json';
import type { LessonSource, SourceUse } from './types';

export interface PolicyEntry {
  host: string;
  use: Exclude<SourceUse, 'unknown'>;
  license?: string;
  note?: string;
}

export const SOURCE_POLICY: readonly PolicyEntry[] = policy.hosts as PolicyEntry[];

export function hostOf(url: string): string | null {
  try {
    const u = new URL(url);
    if (u.protocol !== 'http:' && u.protocol !== 'https:') return null;
    return u.hostname.toLowerCase().replace(/^www\./, '') || null;
  } catch {
    return null;
  }
}

// The longest policy host that is the host itself or a suffix of it after a dot wins.
export function classifySource(url: string, entries: readonly PolicyEntry[] = SOURCE_POLICY): LessonSource | null {
  const host = hostOf(url);
  if (!host) return null;
  let best: PolicyEntry | null = null;
  for (const entry of entries) {
    const h = entry.host.toLowerCase();
    if ((host === h || host.endsWith(`.${h}`)) && (!best || h.length > best.host.length)) best = entry;
  }
  return { url, host, use: best ? best.use : 'unknown' };
}
