// Published curricula for tests: pages built from a small outline, and a scripted source that
// serves them as the hosted views would.
import type { CurriculumSource, PublishedRow, Reply, VersionRow } from '../curriculumSource';
import type { CurriculumPage } from '../pipeline/types';

export interface LessonSpec {
  file: string;
  title: string;
  minutes: number;
  body?: string;
}

export interface TrackSpec {
  key: string;
  title: string;
  modules: { dir: string; title: string; lessons: LessonSpec[] }[];
}

export function lessonMarkdown(title: string, minutes: number, body = 'Lesson text.'): string {
  return [
    '---',
    `title: ${title}`,
    `summary: About ${title.toLowerCase()}.`,
    `minutes: ${minutes}`,
    'objectives:',
    '  - Do the first thing',
    '  - Do the second thing',
    'sources:',
    '  - https://en.wikipedia.org/wiki/Job_interview',
    '---',
    body,
  ].join('\n');
}

export function pagesOf(tracks: TrackSpec[]): CurriculumPage[] {
  const pages: CurriculumPage[] = [];
  for (const t of tracks) {
    pages.push({ sourcePath: `curriculum/${t.key}/_track.md`, markdown: `---\ntitle: ${t.title}\nsummary: The ${t.title} course.\ntagline: Published tagline.\n---\n` });
    for (const m of t.modules) {
      pages.push({ sourcePath: `curriculum/${t.key}/${m.dir}/_module.md`, markdown: `---\ntitle: ${m.title}\nsummary: ${m.title} summary.\n---\n` });
      for (const l of m.lessons) pages.push({ sourcePath: `curriculum/${t.key}/${m.dir}/${l.file}`, markdown: lessonMarkdown(l.title, l.minutes, l.body) });
    }
  }
  return pages;
}

export function rowsOf(pages: CurriculumPage[], publishedAt = '2026-03-01T10:00:00Z'): PublishedRow[] {
  return pages.map((p, k) => ({
    id: `p${k}`,
    kind: p.sourcePath.endsWith('_track.md') ? 'track' : p.sourcePath.endsWith('_module.md') ? 'module' : 'lesson',
    source_path: p.sourcePath,
    published_markdown: p.markdown,
    published_hash: `h${k}`,
    published_at: publishedAt,
  }));
}

// A source whose answers the test changes as it goes; `calls` counts the reads.
export class FakeCurriculumSource implements CurriculumSource {
  pagesReply: () => Promise<Reply<PublishedRow[]>> = async () => ({ data: [], error: null });
  digest: string | null = 'd1';
  versionFails = false;
  calls = { pages: 0, version: 0 };

  publish(rows: PublishedRow[], digest: string): void {
    this.pagesReply = async () => ({ data: rows, error: null });
    this.digest = digest;
  }

  pages(): Promise<Reply<PublishedRow[]>> {
    this.calls.pages++;
    return this.pagesReply();
  }

  async version(): Promise<Reply<VersionRow[]>> {
    this.calls.version++;
    if (this.versionFails) return { data: null, error: { message: 'relation does not exist' } };
    return { data: [{ pages: 1, latest: null, digest: this.digest }], error: null };
  }
}
