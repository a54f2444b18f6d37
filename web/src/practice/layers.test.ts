// @vitest-environment node
// Interview practice's folders stand in layers, and imports run only downwards: a folder imports
// the folders of the rows below its own, never one of its own row or above. The whole feature's
// sources are read as they are; test files and test helpers are left out (they may reach anywhere
// in the feature).
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, posix, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

// Lowest first. '.' is the feature's own top: its page, its face (index.ts) and the standalone entry.
const LAYERS: readonly (readonly string[])[] = [
  ['base'],
  ['runners', 'templates', 'speech', 'answers', 'recording', 'coaching'],
  ['results'],
  ['bank'],
  ['frame'],
  ['behavioral', 'design', 'workbench'],
  ['session'],
  ['setup', 'loops'],
  ['.'],
];

interface Source {
  // The path inside the feature, with '/' between folders.
  path: string;
  text: string;
}

const IMPORT = /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+)(['"])(\.{1,2}\/[^'"]*)\1/g;

function folderOf(path: string): string {
  const i = path.indexOf('/');
  return i < 0 ? '.' : path.slice(0, i);
}

// Every import that runs up (or sideways) between the feature's folders, and every folder the
// table does not place, as "from -> to" lines.
export function layerViolations(sources: readonly Source[], layers: readonly (readonly string[])[] = LAYERS): string[] {
  const rank = new Map<string, number>();
  layers.forEach((row, i) => row.forEach((folder) => rank.set(folder, i)));
  const out: string[] = [];
  for (const { path, text } of sources) {
    const from = folderOf(path);
    if (!rank.has(from)) {
      out.push(`${path}: the folder ${from}/ has no row in the layer table`);
      continue;
    }
    for (const match of text.matchAll(IMPORT)) {
      const spec = match[2]!;
      const target = posix.normalize(posix.join(posix.dirname(path), spec));
      if (target.startsWith('..')) continue;
      const to = folderOf(target);
      if (to === from) continue;
      const own = rank.get(from)!;
      const theirs = rank.get(to);
      if (theirs === undefined || theirs >= own) out.push(`${path} -> ${spec}`);
    }
  }
  return out;
}

const ROOT = dirname(fileURLToPath(import.meta.url));

function practiceSources(): Source[] {
  return readdirSync(ROOT, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile() && /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name))
    .map((e) => relative(ROOT, join(e.parentPath, e.name)).split(sep).join('/'))
    .filter((path) => !path.split('/').includes('testing'))
    .map((path) => ({ path, text: readFileSync(join(ROOT, path), 'utf8') }));
}

describe('the layers of interview practice', () => {
  it('hold for every import of the feature', () => {
    const sources = practiceSources();
    expect(sources.length).toBeGreaterThan(100);
    expect(layerViolations(sources)).toEqual([]);
  });

  it('refuse an import up, one sideways and a folder with no row, and let one down pass', () => {
    const layers = [['base'], ['speech', 'answers'], ['session'], ['.']];
    expect(
      layerViolations(
        [
          { path: 'speech/player.ts', text: "import { Session } from '../session/PracticeSession';" },
          { path: 'speech/chunks.ts', text: "export { formatAnswer } from '../answers/format';" },
          { path: 'session/view.tsx', text: "import styles from '../base/practice.module.css';\nconst page = import('../InterviewPracticePage');" },
          { path: 'extra/x.ts', text: "import { a } from '../base/a';" },
          { path: 'InterviewPracticePage.tsx', text: "import { PracticeSession } from './session/PracticeSession';\nimport { Button } from '../ui';" },
        ],
        layers,
      ),
    ).toEqual([
      'speech/player.ts -> ../session/PracticeSession',
      'speech/chunks.ts -> ../answers/format',
      'session/view.tsx -> ../InterviewPracticePage',
      'extra/x.ts: the folder extra/ has no row in the layer table',
    ]);
  });
});
