// Prints, for every lesson of the built-in course, its words of prose, cells and diagrams, the
// honest reading time they make, the minutes it states and its blocks by type; then the totals
// per course and for the whole course against the counts it must reach.
//   node web/scripts/curriculumReport.mjs [track ...]     (e.g. "coding finance")
//   node web/scripts/curriculumReport.mjs --outside       (only the lessons outside the band)
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';
import { readCurriculumPages } from '../vite/curriculumPlugin.js';
import { loadPipeline } from '../vite/pipelineTools.js';

const TIME = fileURLToPath(new URL('../src/tutorials/pipeline/readingTime.ts', import.meta.url));
const DIR = fileURLToPath(new URL('../src/tutorials/curriculum', import.meta.url));
// The least the built-in course carries of each block type.
const TARGET = { markdown: 640, callout: 368, code: 131, viz: 32 };
const TYPES = ['markdown', 'callout', 'step', 'code', 'viz', 'video'];

const args = process.argv.slice(2);
const onlyOutside = args.includes('--outside');
const wanted = new Set(args.filter((a) => !a.startsWith('--')));

const { assembleCurriculum } = await loadPipeline();
const { module: time } = await runnerImport(TIME, { configFile: false, logLevel: 'silent' });
const { tracks } = assembleCurriculum(readCurriculumPages(DIR));

const pad = (v, n) => String(v).padStart(n);
const header = `${'lesson'.padEnd(58)} ${pad('words', 6)} ${pad('cell', 4)} ${pad('viz', 3)} ${pad('honest', 6)} ${pad('stated', 6)} band  ${TYPES.map((t) => pad(t.slice(0, 4), 4)).join(' ')}`;

const all = { lessons: 0, words: 0, stated: 0, honest: 0, outside: 0, counts: Object.fromEntries(TYPES.map((t) => [t, 0])) };
for (const track of tracks) {
  if (wanted.size && !wanted.has(track.track) && !wanted.has(track.slug)) continue;
  const sum = { words: 0, stated: 0, honest: 0, outside: 0, counts: Object.fromEntries(TYPES.map((t) => [t, 0])) };
  const rows = [];
  for (const lesson of track.modules.flatMap((m) => m.lessons)) {
    const t = time.readingTime(lesson.blocks);
    const inBand = time.withinBand(lesson.minutes, t.minutes);
    const counts = time.blockCounts([lesson]);
    sum.words += t.words;
    sum.stated += lesson.minutes;
    sum.honest += t.minutes;
    if (!inBand) sum.outside++;
    for (const k of TYPES) sum.counts[k] += counts[k];
    if (onlyOutside && inBand) continue;
    const name = lesson.slug.length > 58 ? `${lesson.slug.slice(0, 57)}…` : lesson.slug;
    rows.push(
      `${name.padEnd(58)} ${pad(t.words, 6)} ${pad(t.cells, 4)} ${pad(t.diagrams, 3)} ${pad(t.minutes.toFixed(1), 6)} ${pad(lesson.minutes, 6)} ${inBand ? ' ok ' : 'OUT '}  ${TYPES.map((k) => pad(counts[k], 4)).join(' ')}`,
    );
  }
  const lessons = track.modules.flatMap((m) => m.lessons).length;
  console.log(`\n${track.title} (${track.track})`);
  if (rows.length) console.log([header, ...rows].join('\n'));
  console.log(
    `  ${lessons} lessons, ${sum.words} words, ${sum.honest.toFixed(0)} honest min for ${sum.stated} stated, ${sum.outside} outside the band; ` +
      TYPES.map((k) => `${k} ${sum.counts[k]}`).join(', '),
  );
  all.lessons += lessons;
  all.words += sum.words;
  all.stated += sum.stated;
  all.honest += sum.honest;
  all.outside += sum.outside;
  for (const k of TYPES) all.counts[k] += sum.counts[k];
}

console.log(`\nAll: ${all.lessons} lessons, ${all.words} words, ${all.honest.toFixed(0)} honest min for ${all.stated} stated, ${all.outside} outside the band`);
console.log(`  ${TYPES.map((k) => `${k} ${all.counts[k]}${k in TARGET ? ` / ${TARGET[k]}` : ''}`).join(', ')}`);
