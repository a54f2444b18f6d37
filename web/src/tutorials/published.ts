// Loading the published curriculum: fetched, assembled and checked; what the provider shows
// follows from the outcome.
import { errorText } from '../bridge';
import { assembleCurriculum } from './pipeline/assemble';
import { CurriculumError, type CurriculumPage, type Lesson, type Module, type Track, type TrackKey } from './pipeline/types';
import type { CurriculumSource } from './curriculumSource';

export type LoadOutcome =
  | { kind: 'unavailable' }
  | { kind: 'published'; tracks: Track[]; vizCss: string; publishedAt: string | null; warnings: string[] }
  | { kind: 'invalid'; problems: string[] };

export function problemNote(problems: readonly string[]): string {
  return 'The published curriculum does not validate, so the app is showing its built-in copy. ' + `${problems.length} problem(s): ${problems.slice(0, 3).join('; ')}`;
}

// Missing views, network errors and an empty publication all read as unavailable.
export async function loadPublished(source: CurriculumSource): Promise<LoadOutcome> {
  let rows: unknown;
  try {
    const reply = await source.pages();
    if (reply.error) return { kind: 'unavailable' };
    rows = reply.data;
  } catch {
    return { kind: 'unavailable' };
  }
  if (!Array.isArray(rows) || rows.length === 0) return { kind: 'unavailable' };
  const pages: CurriculumPage[] = [];
  let publishedAt: string | null = null;
  for (const row of rows as Record<string, unknown>[]) {
    if (!row || typeof row.published_markdown !== 'string' || typeof row.source_path !== 'string') continue;
    pages.push({ sourcePath: row.source_path, markdown: row.published_markdown });
    if (typeof row.published_at === 'string' && (publishedAt === null || Date.parse(row.published_at) > Date.parse(publishedAt))) {
      publishedAt = row.published_at;
    }
  }
  if (pages.length === 0) return { kind: 'unavailable' };
  try {
    const assembled = assembleCurriculum(pages);
    return {
      kind: 'published',
      tracks: assembled.tracks,
      vizCss: [...new Set(assembled.vizCss)].join('\n'),
      publishedAt,
      warnings: assembled.warnings,
    };
  } catch (error) {
    if (error instanceof CurriculumError) return { kind: 'invalid', problems: error.problems };
    return { kind: 'invalid', problems: [errorText(error)] };
  }
}

// The version row's digest, or null when it cannot be read.
export async function readDigest(source: CurriculumSource): Promise<string | null> {
  try {
    const reply = await source.version();
    if (reply.error || !Array.isArray(reply.data)) return null;
    const digest = reply.data[0]?.digest;
    return typeof digest === 'string' ? digest : '';
  } catch {
    return null;
  }
}

export interface ListedLesson extends Lesson {
  trackSlug: string;
  trackTitle: string;
  moduleTitle: string;
}

export interface FoundLesson {
  lesson: Lesson;
  module: Module;
  track: Track;
  previous: Lesson | null;
  next: Lesson | null;
  // 1-based position within the track, and the track's number of lessons.
  index: number;
  total: number;
}

export interface CurriculumLookups {
  lessons: ListedLesson[];
  findTrack(slug: string): Track | null;
  findTrackForTopic(topic: TrackKey | string): Track | null;
  findLesson(slug: string): FoundLesson | null;
  lessonTitle(slug: string): string;
}

export function buildLookups(tracks: readonly Track[]): CurriculumLookups {
  const lessons: ListedLesson[] = [];
  const found = new Map<string, FoundLesson>();
  for (const track of tracks) {
    const inTrack = track.modules.flatMap((module) => module.lessons.map((lesson) => ({ module, lesson })));
    inTrack.forEach(({ module, lesson }, k) => {
      lessons.push({ ...lesson, trackSlug: track.slug, trackTitle: track.title, moduleTitle: module.title });
      found.set(lesson.slug, {
        lesson,
        module,
        track,
        previous: inTrack[k - 1]?.lesson ?? null,
        next: inTrack[k + 1]?.lesson ?? null,
        index: k + 1,
        total: inTrack.length,
      });
    });
  }
  return {
    lessons,
    findTrack: (slug) => tracks.find((t) => t.slug === slug) ?? null,
    findTrackForTopic: (topic) => tracks.find((t) => t.track === topic) ?? null,
    findLesson: (slug) => found.get(slug) ?? null,
    lessonTitle: (slug) => found.get(slug)?.lesson.title ?? slug,
  };
}

export function trackLessons(track: Track): Lesson[] {
  return track.modules.flatMap((m) => m.lessons);
}

export function trackMinutes(track: Track): number {
  return trackLessons(track).reduce((sum, l) => sum + l.minutes, 0);
}

// "2.1 hours of reading" once it rounds to an hour or more, else "29 minutes of reading".
export function readingTime(minutes: number): string {
  return Math.round(minutes / 60) >= 1 ? `${(minutes / 60).toFixed(1)} hours of reading` : `${minutes} minutes of reading`;
}

// Where "Start the course" or "Continue reading" leads: the first unread lesson, else the first.
export function continueLesson(track: Track, read: ReadonlySet<string>): Lesson | null {
  const all = trackLessons(track);
  return all.find((l) => !read.has(l.slug)) ?? all[0] ?? null;
}

export function plural(n: number, one: string, many = `${one}s`): string {
  return `${n} ${n === 1 ? one : many}`;
}
