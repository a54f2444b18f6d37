// @vitest-environment node
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { curriculumPlugin, readCurriculumPages } from '../../vite/curriculumPlugin.js';
import { CURRICULUM } from './builtInCurriculum';
import { assembleCurriculum } from './pipeline/assemble';
import { blockCounts, minutesOutsideBand, readingTime, withinBand } from './pipeline/readingTime';
import { TRACK_KEYS, type Block } from './pipeline/types';
import outline from './testing/courseOutline.json';

const curriculumDir = fileURLToPath(new URL('./curriculum', import.meta.url));
const pages = readCurriculumPages(curriculumDir);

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
      expect(
        track.modules.map((m) => [m.title, m.lessons.map((l) => l.title)]),
        title,
      ).toEqual(modules);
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

  it('states for every lesson minutes within a quarter of its honest reading time', () => {
    expect(minutesOutsideBand(assembled.tracks)).toEqual([]);
    for (const lesson of lessons) {
      const time = readingTime(lesson.blocks);
      expect(withinBand(lesson.minutes, time.minutes), `${lesson.slug}: ${time.minutes.toFixed(1)} min`).toBe(true);
    }
  });

  it('holds at least 640 prose blocks, 368 callouts, 131 code cells and 32 diagrams, and no video', () => {
    const counts = blockCounts(lessons);
    expect(counts.markdown).toBeGreaterThanOrEqual(640);
    expect(counts.callout).toBeGreaterThanOrEqual(368);
    expect(counts.code).toBeGreaterThanOrEqual(131);
    expect(counts.viz).toBeGreaterThanOrEqual(32);
    expect(counts.video).toBe(0);
  });

  it('gives every lesson steps ending in an exercise, a pitfall, what the interviewer listens for, and sources', () => {
    for (const lesson of lessons) {
      const steps = lesson.blocks.flatMap((b) => (b.type === 'step' ? [b.title] : []));
      const callouts = new Set(lesson.blocks.flatMap((b) => (b.type === 'callout' ? [b.kind] : [])));
      expect(steps.length, lesson.slug).toBeGreaterThanOrEqual(3);
      expect(
        steps.some((title) => /exercise/i.test(title)),
        lesson.slug,
      ).toBe(true);
      expect(callouts.has('pitfall') && callouts.has('interviewer') && callouts.has('principle'), lesson.slug).toBe(true);
      expect(lesson.sources.length, lesson.slug).toBeGreaterThanOrEqual(2);
    }
  });
});

describe('the built-in curriculum in the build', () => {
  // The plugin's load hook, as the build calls it, with a context that only records watched files.
  const load = (dir: string) => {
    const hook = curriculumPlugin(dir).load as (this: { addWatchFile(file: string): void }, id: string) => Promise<string>;
    return hook.call({ addWatchFile() {} }, '\0virtual:tavelin-curriculum');
  };

  it('fails when a lesson states minutes outside the band, naming the lesson', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tavelin-curriculum-'));
    try {
      cpSync(curriculumDir, dir, { recursive: true });
      const file = join(dir, 'behavioral/01-the-method/01-what-the-round-collects.md');
      writeFileSync(file, readFileSync(file, 'utf8').replace(/^minutes: 19$/m, 'minutes: 28'));
      await expect(load(dir)).rejects.toThrow(/1 built-in lesson\(s\)[^]*what-the-round-collects\.md: states 28 min/);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('loads the tree as it is', async () => {
    await expect(load(curriculumDir)).resolves.toMatch(/^export default JSON\.parse/);
  });
});
