// The published curriculum as the hosted backend serves it: the pages of `curriculum_published`
// and the one row of `curriculum_published_version`. Tests hand in their own source.
import { getBackendClient } from '../backend';

export interface PublishedRow {
  id?: unknown;
  kind?: unknown;
  source_path?: unknown;
  published_markdown?: unknown;
  published_hash?: unknown;
  published_at?: unknown;
}

export interface VersionRow {
  pages?: unknown;
  latest?: unknown;
  digest?: unknown;
}

export interface Reply<T> {
  data: T | null;
  error: unknown;
}

export interface CurriculumSource {
  pages(): Promise<Reply<PublishedRow[]>>;
  version(): Promise<Reply<VersionRow[]>>;
}

export const MAX_PUBLISHED_PAGES = 2000;

export const hostedCurriculumSource: CurriculumSource = {
  async pages() {
    const client = await getBackendClient();
    const { data, error } = await client
      .from('curriculum_published')
      .select('id, kind, source_path, published_markdown, published_hash, published_at')
      .order('source_path', { ascending: true })
      .limit(MAX_PUBLISHED_PAGES);
    return { data: data as PublishedRow[] | null, error };
  },
  async version() {
    const client = await getBackendClient();
    const { data, error } = await client.from('curriculum_published_version').select('pages, latest, digest').limit(1);
    return { data: data as VersionRow[] | null, error };
  },
};

let source: CurriculumSource = hostedCurriculumSource;

export function setCurriculumSource(next: CurriculumSource | null): void {
  source = next ?? hostedCurriculumSource;
}

export function curriculumSource(): CurriculumSource {
  return source;
}
