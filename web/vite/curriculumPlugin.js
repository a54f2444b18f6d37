// The built-in curriculum: the page tree under src/tutorials/curriculum/, assembled at build
// time by the same pipeline that checks a published one (loaded through Vite's module runner,
// so the configuration itself stays plain). Any problem, and any source warning, fails the
// build and the tests, which load the same module, and so does a lesson whose stated minutes lie
// outside the band around its honest reading time (see pipeline/readingTime.ts).
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const ID = 'virtual:tavelin-curriculum';
const RESOLVED = `\0${ID}`;
const PIPELINE = fileURLToPath(new URL('../src/tutorials/pipeline/assemble.ts', import.meta.url));
const READING_TIME = fileURLToPath(new URL('../src/tutorials/pipeline/readingTime.ts', import.meta.url));

function walk(dir) {
  return readdirSync(dir)
    .sort()
    .flatMap((name) => {
      const path = join(dir, name);
      return statSync(path).isDirectory() ? walk(path) : name.endsWith('.md') ? [path] : [];
    });
}

// `dir` holds the tree; its pages are "curriculum/<track>/...".
export function readCurriculumPages(dir) {
  return walk(dir).map((file) => ({
    sourcePath: `curriculum/${relative(dir, file).split(sep).join('/')}`,
    markdown: readFileSync(file, 'utf8'),
  }));
}

/** @returns {import('vite').Plugin} */
export function curriculumPlugin(dir) {
  return {
    name: 'tavelin-curriculum',
    resolveId(id) {
      return id === ID ? RESOLVED : null;
    },
    async load(id) {
      if (id !== RESOLVED) return null;
      const options = { configFile: false, logLevel: 'silent' };
      const { module, dependencies } = await runnerImport(PIPELINE, options);
      const timing = await runnerImport(READING_TIME, options);
      for (const file of [...walk(dir), ...dependencies, ...timing.dependencies]) this.addWatchFile(file);
      const assembled = module.assembleCurriculum(readCurriculumPages(dir));
      if (assembled.warnings.length) {
        throw new Error(`The built-in curriculum has ${assembled.warnings.length} source warning(s):\n  ${assembled.warnings.join('\n  ')}`);
      }
      const outside = timing.module.minutesOutsideBand(assembled.tracks);
      if (outside.length) {
        throw new Error(`${outside.length} built-in lesson(s) state minutes outside the band around their reading time:\n  ${outside.join('\n  ')}`);
      }
      const vizCss = [...new Set(assembled.vizCss)].join('\n');
      // A JSON text is parsed faster than the same object written as a literal.
      return `export default JSON.parse(${JSON.stringify(JSON.stringify({ tracks: assembled.tracks, vizCss }))});\n`;
    },
  };
}
