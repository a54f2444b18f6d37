// How long a lesson honestly takes: its prose at 200 words a minute, two minutes for each code
// cell (reading, running and changing it) and one for each diagram (watching it loop once or
// twice). The built-in course states minutes that lie within a quarter of that time either way;
// the build and the course test hold it there, and `web/scripts/curriculumReport.mjs` prints it.
import type { Block, Lesson, Track } from './types';

export const WORDS_PER_MINUTE = 200;
export const MINUTES_PER_CELL = 2;
export const MINUTES_PER_DIAGRAM = 1;
// The stated minutes may differ from the honest time by this share of it, either way.
export const MINUTES_BAND = 0.25;

// A word is a run of non-blank characters holding at least one letter or digit, so table rules,
// list dashes and lone punctuation are not counted.
export function countWords(text: string): number {
  let n = 0;
  for (const token of text.split(/\s+/)) if (/[\p{L}\p{N}]/u.test(token)) n++;
  return n;
}

// The words a reader reads: prose (with any fenced listing in it), callouts and step titles.
// A code cell's code is not prose; its two minutes cover it.
export function blockWords(block: Block): number {
  switch (block.type) {
    case 'markdown':
    case 'callout':
      return countWords(block.text);
    case 'step':
      return countWords(block.title);
    default:
      return 0;
  }
}

export interface ReadingTime {
  words: number;
  cells: number;
  diagrams: number;
  // The honest time in minutes, unrounded.
  minutes: number;
}

export function readingTime(blocks: readonly Block[]): ReadingTime {
  let words = 0;
  let cells = 0;
  let diagrams = 0;
  for (const block of blocks) {
    words += blockWords(block);
    if (block.type === 'code') cells++;
    else if (block.type === 'viz') diagrams++;
  }
  return { words, cells, diagrams, minutes: words / WORDS_PER_MINUTE + cells * MINUTES_PER_CELL + diagrams * MINUTES_PER_DIAGRAM };
}

// Whether stated minutes lie within the band around the honest time.
export function withinBand(stated: number, honest: number): boolean {
  return Math.abs(stated - honest) <= MINUTES_BAND * honest + 1e-9;
}

// The prose words that would bring a lesson into the band: the honest time may lie between
// stated / (1 + band) and stated / (1 - band).
export function wordsForBand(stated: number, cells: number, diagrams: number): { min: number; max: number } {
  const fixed = cells * MINUTES_PER_CELL + diagrams * MINUTES_PER_DIAGRAM;
  const words = (m: number) => Math.max(0, (m - fixed) * WORDS_PER_MINUTE);
  return { min: Math.ceil(words(stated / (1 + MINUTES_BAND))), max: Math.floor(words(stated / (1 - MINUTES_BAND))) };
}

// One line per lesson whose stated minutes lie outside the band, saying how far off it is.
export function minutesOutsideBand(tracks: readonly Track[]): string[] {
  const lines: string[] = [];
  for (const lesson of tracks.flatMap((t) => t.modules.flatMap((m) => m.lessons))) {
    const time = readingTime(lesson.blocks);
    if (withinBand(lesson.minutes, time.minutes)) continue;
    const { min, max } = wordsForBand(lesson.minutes, time.cells, time.diagrams);
    lines.push(
      `${lesson.sourcePath}: states ${lesson.minutes} min but reads in ${time.minutes.toFixed(1)} ` +
        `(${time.words} words, ${time.cells} cell(s), ${time.diagrams} diagram(s)); ` +
        `${min}–${max} words of prose would fit`,
    );
  }
  return lines;
}

export type BlockType = Block['type'];

// How many blocks of each type the lessons hold (a cell's language tabs are one block).
export function blockCounts(lessons: readonly Lesson[]): Record<BlockType, number> {
  const counts: Record<BlockType, number> = { markdown: 0, callout: 0, step: 0, code: 0, video: 0, viz: 0 };
  for (const lesson of lessons) for (const block of lesson.blocks) counts[block.type]++;
  return counts;
}
