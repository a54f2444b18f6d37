// Published curriculum pages (and the built-in ones, at build time) into tracks of modules of
// lessons. Every problem is collected; any problem rejects the whole set.
import { parseFrontmatter, validateMeta, type FrontData } from './frontmatter';
import { validateLesson } from './lesson';
import type { PolicyEntry } from './sourcePolicy';
import { CurriculumError, isTrackKey, TRACK_KEYS, type CurriculumPage, type Lesson, type Module, type Track, type TrackKey } from './types';
import { renderViz } from './viz';

export interface AssembledCurriculum {
  tracks: Track[];
  warnings: string[];
  vizCss: string[];
}

interface Named {
  dir: string;
  order: number | null;
  slug: string;
}

// "03-sliding-window" gives order 3 and the slug "sliding-window"; ".md" is dropped first.
export function nameParts(name: string): Named {
  const dir = name.replace(/\.md$/, '');
  const m = /^(\d+)-(.+)$/.exec(dir);
  return m ? { dir: name, order: Number(m[1]), slug: m[2]! } : { dir: name, order: null, slug: dir };
}

function byOrder(a: string, b: string): number {
  const x = nameParts(a);
  const y = nameParts(b);
  if (x.order !== null && y.order !== null && x.order !== y.order) return x.order - y.order;
  return a < b ? -1 : a > b ? 1 : 0;
}

interface TrackPages {
  track?: CurriculumPage;
  modules: Map<string, { module?: CurriculumPage; lessons: Map<string, CurriculumPage> }>;
}

const scalar = (data: FrontData, key: string): string => (typeof data[key] === 'string' ? (data[key] as string) : '');

export function assembleCurriculum(pages: readonly CurriculumPage[], options: { policy?: readonly PolicyEntry[] } = {}): AssembledCurriculum {
  const problems: string[] = [];
  const warnings: string[] = [];
  const vizCss: string[] = [];
  const byTrack = new Map<string, TrackPages>();
  const strangers = new Set<string>();

  // 1. Classify the paths.
  for (const page of pages) {
    const parts = page.sourcePath.split('/');
    const okName = (s: string | undefined) => s !== undefined && s !== '' && s !== '.' && s !== '..';
    let kind: 'track' | 'module' | 'lesson' | null = null;
    if (parts[0] === 'curriculum' && okName(parts[1])) {
      if (parts.length === 3 && parts[2] === '_track.md') kind = 'track';
      else if (parts.length === 4 && okName(parts[2]) && parts[3] === '_module.md') kind = 'module';
      else if (parts.length === 4 && okName(parts[2]) && parts[3]!.endsWith('.md') && parts[3]!.length > 3 && !parts[3]!.startsWith('_')) kind = 'lesson';
    }
    if (!kind) {
      problems.push(`${page.sourcePath}: not a curriculum page path`);
      continue;
    }
    const trackName = parts[1]!;
    if (!isTrackKey(trackName)) {
      if (!strangers.has(trackName)) problems.push(`curriculum/${trackName}/: not one of the nine tracks`);
      strangers.add(trackName);
      continue;
    }
    let entry = byTrack.get(trackName);
    if (!entry) byTrack.set(trackName, (entry = { modules: new Map() }));
    if (kind === 'track') {
      entry.track = page;
      continue;
    }
    const dir = parts[2]!;
    let mod = entry.modules.get(dir);
    if (!mod) entry.modules.set(dir, (mod = { lessons: new Map() }));
    if (kind === 'module') mod.module = page;
    else mod.lessons.set(parts[3]!, page);
  }

  // 2-5. Tracks, modules and lessons in order.
  const tracks: Track[] = [];
  const slugs = new Map<string, string>();
  const lessonFiles: { file: string; lesson: Lesson }[] = [];
  const trackNames = [...byTrack.keys()].sort() as TrackKey[];
  for (const key of trackNames) {
    const entry = byTrack.get(key)!;
    const trackPath = `curriculum/${key}/_track.md`;
    const trackSlug = key.replace(/_/g, '-');
    let meta: FrontData = {};
    if (!entry.track) {
      problems.push(`${trackPath} is missing`);
    } else {
      const front = parseFrontmatter(entry.track.markdown, trackPath);
      problems.push(...front.problems);
      if (!front.problems.length) problems.push(...validateMeta(front.data, trackPath, 'track'));
      meta = front.data;
    }
    const modules: Module[] = [];
    for (const dir of [...entry.modules.keys()].sort(byOrder)) {
      const mod = entry.modules.get(dir)!;
      const modulePath = `curriculum/${key}/${dir}/_module.md`;
      const moduleSlug = nameParts(dir).slug;
      let moduleMeta: FrontData = {};
      if (!mod.module) {
        problems.push(`${modulePath} is missing`);
      } else {
        const front = parseFrontmatter(mod.module.markdown, modulePath);
        problems.push(...front.problems);
        if (!front.problems.length) problems.push(...validateMeta(front.data, modulePath, 'module'));
        moduleMeta = front.data;
      }
      const lessons: Lesson[] = [];
      for (const file of [...mod.lessons.keys()].sort(byOrder)) {
        const page = mod.lessons.get(file)!;
        const lessonSlug = nameParts(file).slug;
        const slug = `${trackSlug}/${moduleSlug}/${lessonSlug}`;
        const previous = slugs.get(slug);
        if (previous !== undefined) {
          problems.push(`${page.sourcePath}: duplicate lesson slug "${slug}"`);
          continue;
        }
        slugs.set(slug, page.sourcePath);
        const front = parseFrontmatter(page.markdown, page.sourcePath);
        if (front.problems.length) {
          problems.push(...front.problems);
          continue;
        }
        const checked = validateLesson(front.data, front.body, page.sourcePath, key, { bodyLine: front.bodyLine, policy: options.policy });
        problems.push(...checked.problems);
        warnings.push(...checked.warnings);
        if (!checked.lesson) continue;
        // 4. The lesson's diagrams, numbered 0, 1, 2 … within the lesson.
        let index = 0;
        let failed = false;
        const blocks = checked.lesson.blocks.map((block) => {
          if (block.type !== 'viz') return block;
          try {
            const rendered = renderViz(block.name, block.config ?? {}, index++);
            vizCss.push(rendered.css);
            return { type: 'viz' as const, name: block.name, html: rendered.html };
          } catch (error) {
            failed = true;
            problems.push(`${page.sourcePath}: ${error instanceof Error ? error.message : String(error)}`);
            return block;
          }
        });
        if (failed) continue;
        const lesson: Lesson = { slug, lessonSlug, sourcePath: page.sourcePath, ...checked.lesson, blocks };
        lessons.push(lesson);
        lessonFiles.push({ file: page.sourcePath, lesson });
      }
      if (mod.lessons.size === 0) {
        problems.push(`curriculum/${key}/${dir}/: no lessons`);
        continue;
      }
      modules.push({ slug: moduleSlug, title: scalar(moduleMeta, 'title'), summary: scalar(moduleMeta, 'summary'), sourcePath: modulePath, lessons });
    }
    if (entry.modules.size === 0) {
      problems.push(`curriculum/${key}/: no modules`);
      continue;
    }
    tracks.push({
      track: key,
      slug: trackSlug,
      title: scalar(meta, 'title'),
      summary: scalar(meta, 'summary'),
      tagline: scalar(meta, 'tagline'),
      sourcePath: trackPath,
      modules,
    });
  }

  // 6. Prerequisites name lessons that exist.
  for (const { file, lesson } of lessonFiles) {
    for (const pre of lesson.prereqs) {
      if (!slugs.has(pre)) problems.push(`${file}: prereq "${pre}" is not a lesson slug`);
    }
  }

  if (problems.length) throw new CurriculumError(problems);
  return { tracks, warnings, vizCss };
}

export { TRACK_KEYS };
