import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  checkShortcutConflicts,
  DEFAULT_SHORTCUT_ACTIONS,
  formatShortcutKeyForDisplay,
  getAllShortcutActions,
  getDefaultShortcutsConfig,
  getPlatformDefaultKey,
  getShortcutsConfig,
  resetShortcutsToDefaults,
  updateShortcutBinding,
  validateShortcutKey,
  type ShortcutsConfig,
} from './shortcutStore';

const store = (value: unknown) => localStorage.setItem('shortcuts', typeof value === 'string' ? value : JSON.stringify(value));
const keys = (config: ShortcutsConfig) => Object.fromEntries(Object.entries(config.bindings).map(([id, b]) => [id, b.key]));

afterEach(() => vi.restoreAllMocks());

describe('the shortcut store', () => {
  it('has a default key per platform for every action, in order', () => {
    expect(DEFAULT_SHORTCUT_ACTIONS.map((a) => a.id)).toEqual([
      'toggle_dashboard',
      'toggle_window',
      'focus_input',
      'move_window',
      'system_audio',
      'audio_recording',
      'screenshot',
    ]);
    expect(keys(getDefaultShortcutsConfig('linux'))).toEqual({
      toggle_dashboard: 'ctrl+shift+d',
      toggle_window: 'ctrl+backslash',
      focus_input: 'ctrl+shift+i',
      move_window: 'ctrl',
      system_audio: 'ctrl+shift+m',
      audio_recording: 'ctrl+shift+a',
      screenshot: 'ctrl+shift+s',
    });
    const move = DEFAULT_SHORTCUT_ACTIONS[3]!;
    expect([getPlatformDefaultKey(move, 'macos'), getPlatformDefaultKey(move, 'windows')]).toEqual(['cmd', 'ctrl']);
    expect(getDefaultShortcutsConfig('macos').bindings.screenshot).toEqual({ action: 'screenshot', key: 'cmd+shift+s', enabled: true });
  });

  it('merges a stored table over the defaults: stored wins, a newer action keeps its default', () => {
    store({
      bindings: {
        screenshot: { action: 'screenshot', key: 'ctrl+alt+p', enabled: false },
        e2e_ping: { action: 'e2e_ping', key: 'ctrl+alt+k', enabled: true },
      },
      customActions: [{ id: 'e2e_ping', name: 'Ping', description: '', defaultKey: { macos: '', windows: '', linux: '' } }],
    });
    const config = getShortcutsConfig('linux');
    expect(config.bindings.screenshot).toEqual({ action: 'screenshot', key: 'ctrl+alt+p', enabled: false });
    expect(config.bindings.system_audio).toEqual({ action: 'system_audio', key: 'ctrl+shift+m', enabled: true });
    expect(config.bindings.e2e_ping?.key).toBe('ctrl+alt+k');
    expect(
      getAllShortcutActions(true)
        .map((a) => a.id)
        .at(-1),
    ).toBe('e2e_ping');
    expect(getAllShortcutActions(false)).toHaveLength(7);
  });

  it.each([
    ['unreadable text', '{oops'],
    ['a stored null', 'null'],
  ])('gives the defaults for %s', (_name, text) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    store(text);
    expect(getShortcutsConfig('linux')).toEqual(getDefaultShortcutsConfig('linux'));
    if (text === '{oops') expect(error).toHaveBeenCalledWith('Failed to get shortcuts config:', expect.anything());
  });

  it('replaces a stored binding the back end could not read with the default', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    store({ bindings: { screenshot: {}, focus_input: { key: 7, enabled: true }, toggle_window: null }, customActions: 'x' });
    expect(getShortcutsConfig('linux')).toEqual(getDefaultShortcutsConfig('linux'));
  });

  it('changes one binding and resets to the defaults', () => {
    updateShortcutBinding('screenshot', 'ctrl+alt+p');
    expect(JSON.parse(localStorage.getItem('shortcuts')!).bindings.screenshot).toEqual({ action: 'screenshot', key: 'ctrl+alt+p', enabled: true });
    expect(updateShortcutBinding('screenshot', 'ctrl+alt+p', false).bindings.screenshot?.enabled).toBe(false);
    expect(resetShortcutsToDefaults()).toEqual(getDefaultShortcutsConfig());
    expect(getShortcutsConfig()).toEqual(getDefaultShortcutsConfig());
  });

  it('finds conflicts with other enabled actions, in any letter case', () => {
    const config = getDefaultShortcutsConfig('macos');
    config.bindings.screenshot = { action: 'screenshot', key: 'cmd+shift+d', enabled: false };
    expect(checkShortcutConflicts('CMD+Shift+D', 'focus_input', config)).toEqual({ key: 'CMD+Shift+D', actions: ['toggle_dashboard'] });
    // The action itself and disabled bindings do not count.
    expect(checkShortcutConflicts('cmd+shift+d', 'toggle_dashboard', config)).toBeNull();
    expect(checkShortcutConflicts('cmd+shift+x', undefined, config)).toBeNull();
  });

  it.each([
    ['cmd+shift+d', true],
    ['Ctrl + Alt + F12', true],
    ['alt+bracketleft', true],
    ['ctrl+shift', true],
    ['cmd', false],
    ['d', false],
    ['shift+d+', false],
    ['ctrl+ü', false],
    ['ctrl+f13', false],
    ['hyper+d', false],
  ])('validates %j as %s', (key, valid) => {
    expect(validateShortcutKey(key)).toBe(valid);
  });

  it.each([
    ['cmd+shift+d', 'Cmd + Shift + D'],
    ['ctrl + backslash', 'Ctrl + Backslash'],
    ['ctrl', 'Ctrl'],
  ])('shows %j as %j', (key, shown) => {
    expect(formatShortcutKeyForDisplay(key)).toBe(shown);
  });
});
