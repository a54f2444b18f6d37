// @vitest-environment node
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { readCurriculumPages } from '../../vite/curriculumPlugin.js';
import { CURRICULUM } from './builtInCurriculum';
import { assembleCurriculum } from './pipeline/assemble';
import { TRACK_KEYS, type Block } from './pipeline/types';
import outline from './testing/courseOutline.json';

const pages = readCurriculumPages(fileURLToPath(new URL('./curriculum', import.meta.url)));

describe('the built-in curriculum', () => {
  const assembled = assembleCurriculum(pages);
  const lessons = assembled.tracks.flatMap((t) => t.modules.flatMap((m) => m.lessons));

  it('assembles with no problem and no source warning, and is what the build ships', () => {
    expect(assembled.warnings).toEqual([]);
    expect(CURRICULUM).toEqual(assembled.tracks);
  });

  it('has nine tracks in order, 28 modules, 95 lessons and 2,197 minutes', () => {
    expect(assembled.tracks.map((t) => t.track)).toEqual([...TRACK_KEYS].sort());
    expect(assembled.tracks.flatMap((t) => t.modules)).toHaveLength(28);
    expect(lessons).toHaveLength(95);
    expect(lessons.reduce((sum, l) => sum + l.minutes, 0)).toBe(2197);
    for (const lesson of lessons) {
      expect(lesson.minutes, lesson.slug).toBeGreaterThanOrEqual(14);
      expect(lesson.minutes, lesson.slug).toBeLessThanOrEqual(28);
    }
  });

  it('follows the course outline: track, module and lesson titles in order', () => {
    const byTitle = new Map(assembled.tracks.map((t) => [t.title, t]));
    expect(new Set(byTitle.keys())).toEqual(new Set(outline.map(([title]) => title)));
    for (const [title, modules] of outline as [string, [string, string[]][]][]) {
      const track = byTitle.get(title)!;
      expect(track.modules.map((m) => [m.title, m.lessons.map((l) => l.title)]), title).toEqual(modules);
    }
  });

  it('uses every kind of block, every callout and every visualiser', () => {
    const blocks: Block[] = lessons.flatMap((l) => l.blocks);
    // Videos are left to published courses: no video id in the built-in copy has been checked.
    expect(new Set(blocks.map((b) => b.type))).toEqual(new Set(['markdown', 'callout', 'step', 'code', 'viz']));
    expect(new Set(blocks.flatMap((b) => (b.type === 'callout' ? [b.kind] : [])))).toEqual(new Set(['principle', 'note', 'pitfall', 'interviewer']));
    const langs = new Set(blocks.flatMap((b) => (b.type === 'code' ? [b.lang, ...b.alts.map((a) => a.lang)] : [])));
    expect(langs).toEqual(new Set(['javascript', 'python', 'sql']));
    expect(blocks.some((b) => b.type === 'code' && b.alts.length > 0)).toBe(true);
    const vizNames = new Set(blocks.flatMap((b) => (b.type === 'viz' ? [b.name] : [])));
    expect(vizNames.size).toBe(16);
  });
});
