import { describe, expect, it } from 'vitest';
import { ARROWS_ARE_AUTOMATIC, capture, keyName, NEEDS_MODIFIER, NEEDS_MODIFIER_AND_KEY, type KeyPress } from './recorderKeys';

const press = (key: string, mods: Partial<Omit<KeyPress, 'key'>> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe('the shortcut recorder', () => {
  it('names keys as accelerators spell them', () => {
    const table: Array<[string, string]> = [
      ['ArrowUp', 'up'],
      ['ArrowDown', 'down'],
      ['ArrowLeft', 'left'],
      ['ArrowRight', 'right'],
      [' ', 'space'],
      ['Escape', 'esc'],
      ['Enter', 'return'],
      ['Backspace', 'backspace'],
      ['Delete', 'delete'],
      ['Tab', 'tab'],
      ['[', 'bracketleft'],
      [']', 'bracketright'],
      [';', 'semicolon'],
      ["'", 'quote'],
      ['`', 'grave'],
      ['\\', 'backslash'],
      ['/', 'slash'],
      [',', 'comma'],
      ['.', 'period'],
      ['-', 'minus'],
      ['=', 'equal'],
      ['+', 'plus'],
      ['K', 'k'],
      ['F5', 'f5'],
      ['7', '7'],
    ];
    expect(table.map(([k]) => keyName(k))).toEqual(table.map(([, name]) => name));
  });

  it('captures modifiers then the key, and says what is missing', () => {
    const cases: Array<[string, KeyPress, 'linux' | 'macos', string[] | null, string | null]> = [
      ['screenshot', press('S', { ctrlKey: true, shiftKey: true }), 'linux', ['ctrl', 'shift', 's'], null],
      ['screenshot', press('k', { metaKey: true, altKey: true }), 'macos', ['cmd', 'alt', 'k'], null],
      ['screenshot', press('k', { ctrlKey: true }), 'macos', ['cmd', 'k'], null],
      // The Super key is no modifier of ours on Linux.
      ['screenshot', press('k', { metaKey: true }), 'linux', null, NEEDS_MODIFIER_AND_KEY],
      ['screenshot', press('k'), 'linux', null, NEEDS_MODIFIER_AND_KEY],
      ['screenshot', press('Control', { ctrlKey: true }), 'linux', null, NEEDS_MODIFIER_AND_KEY],
      // Shift and Alt alone are two parts: the page lets them through, the back end refuses them.
      ['screenshot', press('Alt', { altKey: true, shiftKey: true }), 'linux', ['alt', 'shift'], null],
      ['move_window', press('Alt', { ctrlKey: true, altKey: true }), 'linux', ['ctrl', 'alt'], null],
      ['move_window', press('ArrowLeft', { ctrlKey: true }), 'linux', null, ARROWS_ARE_AUTOMATIC],
      ['move_window', press('q'), 'linux', null, NEEDS_MODIFIER],
      ['move_window', press('q', { shiftKey: true }), 'linux', ['shift'], null],
    ];
    for (const [action, p, platform, parts, message] of cases) {
      expect(capture(action, p, platform), `${action} ${JSON.stringify(p)}`).toEqual({ parts, message });
    }
  });
});
