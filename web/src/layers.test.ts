// The layers depend one way: app -> core -> bridge is not allowed; app may use both, core and
// bridge stand alone and never touch React.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const SRC = dirname(fileURLToPath(import.meta.url));

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) return sources(p);
    return /\.(ts|tsx)$/.test(name) ? [p] : [];
  });
}

function imports(file: string): string[] {
  const text = readFileSync(file, 'utf8');
  return [...text.matchAll(/(?:import|export)\s[^'"]*?from\s+['"]([^'"]+)['"]|import\s*\(\s*['"]([^'"]+)['"]/g)].map(
    (m) => m[1] ?? m[2],
  );
}

// Layer of an import as seen from `file`: the top directory under src/, or the package name.
function target(file: string, spec: string): string {
  if (!spec.startsWith('.')) return spec.split('/')[0];
  return relative(SRC, resolve(dirname(file), spec)).split(/[\\/]/)[0];
}

const RULES: Record<string, string[]> = {
  bridge: ['core', 'app', 'react', 'react-dom', 'react-router'],
  core: ['bridge', 'app', 'react', 'react-dom', 'react-router'],
};

describe('layer boundaries', () => {
  for (const [layer, banned] of Object.entries(RULES)) {
    it(`${layer}/ imports none of ${banned.join(', ')}`, () => {
      const bad: string[] = [];
      for (const f of sources(join(SRC, layer))) {
        for (const spec of imports(f)) {
          if (banned.includes(target(f, spec))) bad.push(`${relative(SRC, f)} -> ${spec}`);
        }
      }
      expect(bad).toEqual([]);
    });
  }

  it('sees the imports it checks', () => {
    // Guards the scanner itself: the app entry must show up as importing the bridge.
    const entry = join(SRC, 'app', 'main.tsx');
    expect(imports(entry).map((s) => target(entry, s))).toContain('bridge');
  });
});
