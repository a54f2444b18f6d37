// The command map against the back end: every command of the program's table and every plugin
// command of the permission set that the pages call must have its row, and every row must name
// something that exists (or is listed as pending).
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { COMMAND_NAMES, PENDING_COMMANDS } from './commands';

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

function cppSources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) return cppSources(p);
    return name.endsWith('.cpp') ? [p] : [];
  });
}

function tableCommands(): Set<string> {
  const names = new Set<string>();
  for (const file of cppSources(join(REPO, 'src'))) {
    for (const m of readFileSync(file, 'utf8').matchAll(/\badd_(?:sync|async)\(\s*"([a-z0-9_]+)"/g)) names.add(m[1]!);
  }
  return names;
}

function grantedPluginCommands(): Set<string> {
  const dir = join(REPO, 'config/capabilities');
  const caps = readdirSync(dir)
    .filter((name) => name.endsWith('.json'))
    .map((name) => JSON.parse(readFileSync(join(dir, name), 'utf8')) as { permissions: Record<string, string[]> });
  return new Set(
    caps.flatMap((cap) => Object.entries(cap.permissions).flatMap(([plugin, cmds]) => cmds.map((c) => `plugin:${plugin}|${c}`))),
  );
}

describe('the command map', () => {
  const mapped = new Set(Object.keys(COMMAND_NAMES));
  const pending = new Set<string>(PENDING_COMMANDS);

  it('finds the back end table in the sources', () => {
    // Guards the scanner: these three are registered in three different subsystems.
    expect([...tableCommands()]).toEqual(expect.arrayContaining(['get_app_version', 'move_window', 'start_mic_capture']));
  });

  it('has a row for every command of the program table', () => {
    expect([...tableCommands()].filter((c) => !mapped.has(c))).toEqual([]);
  });

  it('names only commands that exist or are pending', () => {
    const table = tableCommands();
    const granted = grantedPluginCommands();
    const unknown = [...mapped].filter((c) => !pending.has(c) && !(c.startsWith('plugin:') ? granted.has(c) : table.has(c)));
    expect(unknown).toEqual([]);
  });

  it('keeps the pending list to rows the back end still lacks', () => {
    const table = tableCommands();
    expect(PENDING_COMMANDS.filter((c) => table.has(c))).toEqual([]);
  });
});
