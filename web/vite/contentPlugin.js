// Content shipped with the program as data files (the loops' rounds, the built-in interview and
// persona templates), checked and assembled at build time by a module of the interface (loaded
// through Vite's module runner, as the curriculum's pipeline is) and served as one virtual
// module. Any problem fails the build and the tests, which load the same module.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { runnerImport } from 'vite';

function walk(dir) {
  return readdirSync(dir)
    .sort()
    .flatMap((name) => {
      const path = join(dir, name);
      return statSync(path).isDirectory() ? walk(path) : [path];
    });
}

// Every file under `dir`, by its path inside it ("a/b.json").
export function readContentFiles(dir) {
  return walk(dir).map((file) => ({ path: relative(dir, file).split(sep).join('/'), text: readFileSync(file, 'utf8') }));
}

// `checker` exports `assemble(files)`, which gives `{ content, problems }`.
/** @returns {import('vite').Plugin} */
export function contentPlugin({ id, label, dir, checker }) {
  const resolved = `\0${id}`;
  return {
    name: `tavelin-content:${id}`,
    resolveId(source) {
      return source === id ? resolved : null;
    },
    async load(source) {
      if (source !== resolved) return null;
      const { module, dependencies } = await runnerImport(checker, { configFile: false, logLevel: 'silent' });
      for (const file of [...walk(dir), ...dependencies]) this.addWatchFile(file);
      const { content, problems } = module.assemble(readContentFiles(dir));
      if (problems.length) throw new Error(`${label} (${dir}) has ${problems.length} problem(s):\n  ${problems.join('\n  ')}`);
      // A JSON text is parsed faster than the same object written as a literal.
      return `export default JSON.parse(${JSON.stringify(JSON.stringify(content))});\n`;
    },
  };
}
