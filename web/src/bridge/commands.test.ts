// The command map against the back end: every command of the program's table and every plugin
// command of the permission set that the pages call must have its row, and every row must name
// something that exists (or is listed as pending): a command of the program's table, or a
// plugin command that is both granted and a row of that plugin's table.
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

// The back end's command tables: a file that defines a plugin (its name() returns the plugin's
// name) holds that plugin's rows, named here as a page calls them ("plugin:sql|select"); every
// other file's rows belong to the program's own table.
function backEndTables(): { program: Set<string>; plugins: Set<string> } {
  const program = new Set<string>();
  const plugins = new Set<string>();
  for (const file of cppSources(join(REPO, 'src'))) {
    const text = readFileSync(file, 'utf8');
    const plugin = /\bname\(\) const override \{\s*return "([a-z0-9-]+)";/.exec(text)?.[1];
    for (const m of text.matchAll(/\badd_(?:sync|async|deferred)\(\s*"([a-z0-9_]+)"/g)) {
      if (plugin) plugins.add(`plugin:${plugin}|${m[1]!}`);
      else program.add(m[1]!);
    }
  }
  return { program, plugins };
}

function tableCommands(): Set<string> {
  return backEndTables().program;
}

function pluginCommands(): Set<string> {
  return backEndTables().plugins;
}

function grantedPluginCommands(): Set<string> {
  const dir = join(REPO, 'config/capabilities');
  const caps = readdirSync(dir)
    .filter((name) => name.endsWith('.json'))
    .map((name) => JSON.parse(readFileSync(join(dir, name), 'utf8')) as { permissions: Record<string, string[]> });
  return new Set(caps.flatMap((cap) => Object.entries(cap.permissions).flatMap(([plugin, cmds]) => cmds.map((c) => `plugin:${plugin}|${c}`))));
}

describe('the command map', () => {
  const mapped = new Set(Object.keys(COMMAND_NAMES));
  const pending = new Set<string>(PENDING_COMMANDS);

  it('finds the back end tables in the sources', () => {
    // Guards the scanner: these three are registered in three different subsystems, and these
    // plugins' rows in the shell, a subsystem and a plugin of their own.
    expect([...tableCommands()]).toEqual(expect.arrayContaining(['get_app_version', 'move_window', 'start_mic_capture']));
    expect([...pluginCommands()]).toEqual(expect.arrayContaining(['plugin:window|start_dragging', 'plugin:sql|select', 'plugin:http|fetch_send']));
    expect([...tableCommands()].filter((c) => c === 'select' || c === 'fetch')).toEqual([]);
  });

  it('has a row for every command of the program table', () => {
    expect([...tableCommands()].filter((c) => !mapped.has(c))).toEqual([]);
  });

  it('names only commands that exist or are pending', () => {
    const table = tableCommands();
    const plugins = pluginCommands();
    const granted = grantedPluginCommands();
    const exists = (c: string) => (c.startsWith('plugin:') ? granted.has(c) && plugins.has(c) : table.has(c));
    const unknown = [...mapped].filter((c) => !pending.has(c) && !exists(c));
    expect(unknown).toEqual([]);
  });

  it('keeps the pending list to rows the back end still lacks', () => {
    const table = tableCommands();
    const plugins = pluginCommands();
    expect(PENDING_COMMANDS.filter((c) => table.has(c) || plugins.has(c))).toEqual([]);
  });
});
