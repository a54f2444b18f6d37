// @vitest-environment node
// The content folders as the build reads them: each assembles without a problem, and a folder
// with a file that breaks its rules fails the build with a message that names the file.
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { CONTENT } from '../../vite/content.js';
import { contentPlugin, readContentFiles } from '../../vite/contentPlugin.js';

const scratch = mkdtempSync(join(tmpdir(), 'tavelin-content-'));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

// What the build does with the folder: the plugin's module for its id.
async function build(folder: (typeof CONTENT)[number]): Promise<string> {
  const plugin = contentPlugin(folder);
  const resolved = (plugin.resolveId as (id: string) => string | null)(folder.id);
  const load = plugin.load as (this: { addWatchFile(file: string): void }, id: string) => Promise<string>;
  return load.call({ addWatchFile: () => {} }, resolved!);
}

describe.each(CONTENT)('$label', (folder) => {
  it('assembles without a problem into the module the build ships', async () => {
    const files = readContentFiles(folder.dir);
    expect(files.length).toBeGreaterThan(0);
    const module = await build(folder);
    expect(module).toMatch(/^export default JSON\.parse\(/);
  }, 60_000);

  it('fails the build when a file breaks its rules, naming the file', async () => {
    const dir = join(scratch, folder.id.replace(/\W/g, '-'));
    cpSync(folder.dir, dir, { recursive: true });
    const [first] = readContentFiles(dir);
    writeFileSync(join(dir, first!.path), 'Not what the file should hold.\n');
    await expect(build({ ...folder, dir })).rejects.toThrow(new RegExp(`^${folder.label} \\(.*\\) has \\d+ problem\\(s\\):\\n  ${first!.path.replace('.', '\\.')}: `));
  }, 60_000);
});
