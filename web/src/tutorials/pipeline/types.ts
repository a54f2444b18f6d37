// The curriculum as the tutorial pages read it: tracks of modules of lessons, each lesson a list
// of blocks. The built-in course and a published one both come out of `assembleCurriculum`.

export const TRACK_KEYS = ['behavioral', 'system_design', 'coding', 'product', 'engineering_manager', 'full_loop', 'consulting_case', 'finance', 'data_science'] as const;

export type TrackKey = (typeof TRACK_KEYS)[number];

export function isTrackKey(value: string): value is TrackKey {
  return (TRACK_KEYS as readonly string[]).includes(value);
}

export type SourceUse = 'primary' | 'open' | 'blocked' | 'unknown';

export interface LessonSource {
  url: string;
  host: string;
  use: SourceUse;
}

export type CalloutKind = 'principle' | 'note' | 'pitfall' | 'interviewer';
export type CodeLang = 'javascript' | 'python' | 'sql';

export interface CodeAlt {
  lang: CodeLang;
  code: string;
  output?: string;
}

export interface VideoChapter {
  at: number;
  label: string;
}

export type Block =
  | { type: 'markdown'; text: string }
  | { type: 'callout'; kind: CalloutKind; text: string }
  | { type: 'step'; n: number; title: string }
  | { type: 'code'; lang: CodeLang; run: true; code: string; output?: string; alts: CodeAlt[] }
  | {
      type: 'video';
      id: string;
      title: string;
      channel: string;
      length: string;
      note: string;
      chapters: VideoChapter[];
    }
  | { type: 'viz'; name: string; html: string; config?: Record<string, string> };

export type CodeBlock = Extract<Block, { type: 'code' }>;
export type VideoBlock = Extract<Block, { type: 'video' }>;
export type VizBlock = Extract<Block, { type: 'viz' }>;

export interface Lesson {
  slug: string;
  lessonSlug: string;
  title: string;
  summary: string;
  sourcePath: string;
  minutes: number;
  objectives: string[];
  prereqs: string[];
  patterns: string[];
  sources: LessonSource[];
  blocks: Block[];
}

export interface Module {
  slug: string;
  title: string;
  summary: string;
  sourcePath: string;
  lessons: Lesson[];
}

export interface Track {
  track: TrackKey;
  slug: string;
  title: string;
  summary: string;
  tagline: string;
  sourcePath: string;
  modules: Module[];
}

export interface CurriculumPage {
  sourcePath: string;
  markdown: string;
}

// Every problem found, one line each under the count.
export class CurriculumError extends Error {
  readonly problems: string[];
  constructor(problems: string[]) {
    super(`${problems.length} curriculum problem(s):\n${problems.map((p) => `  ${p}`).join('\n')}`);
    this.name = 'CurriculumError';
    this.problems = problems;
  }
}
