// @vitest-environment node
// The overlay is a transparent window over the desktop. A backdrop filter there has only the
// page's own empty background to work on (a web view never sees the windows behind it), so it
// changes no pixel, while the web process keeps a filtered layer of every surface that carries
// one, as long as it shows: the bar always, the panel whenever listening. The style sheets of
// what the overlay shows are read as they are.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const SRC = join(dirname(fileURLToPath(import.meta.url)), '../..');
// The folders whose components the overlay window shows: its own and the copilot's.
const OVERLAY_FOLDERS = ['shell/overlay', 'copilot'];

function styleSheets(folder: string): string[] {
  return readdirSync(join(SRC, folder), { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile() && e.name.endsWith('.css'))
    .map((e) => join(e.parentPath, e.name));
}

// Declarations of a backdrop filter other than `none`, comments left out.
function backdropFilters(css: string): string[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  return [...text.matchAll(/(?:^|[;{\s])(?:-webkit-)?backdrop-filter\s*:\s*([^;}]+)/g)].map((m) => (m[1] ?? '').trim()).filter((v) => v !== 'none');
}

describe('overlay surfaces', () => {
  it.each([
    ['a plain declaration', '.a { color: red; backdrop-filter: blur(4px); }', ['blur(4px)']],
    ['the prefixed form', '.a{-webkit-backdrop-filter:var(--x)}', ['var(--x)']],
    ['none', '.a { backdrop-filter: none; }', []],
    ['a comment only', '/* backdrop-filter: blur(2px); */ .a { color: red; }', []],
    ['another property', '.a { filter: blur(2px); }', []],
  ])('finds backdrop filters: %s', (_name, css, found) => {
    expect(backdropFilters(css)).toEqual(found);
  });

  it('the overlay window has style sheets to read', () => {
    for (const folder of OVERLAY_FOLDERS) expect(styleSheets(folder).length).toBeGreaterThan(0);
  });

  it.each(OVERLAY_FOLDERS)('no style sheet under %s sets a backdrop filter', (folder) => {
    const offending = styleSheets(folder).flatMap((file) => backdropFilters(readFileSync(file, 'utf8')).map((v) => `${relative(SRC, file)}: ${v}`));
    expect(offending).toEqual([]);
  });
});
