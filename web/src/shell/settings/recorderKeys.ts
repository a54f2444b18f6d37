// What the shortcut recorder makes of a key press: the parts of an accelerator ("ctrl", "alt",
// "shift", then the key's name) and, when they cannot make a shortcut, why.
import type { Platform } from '../../bridge';

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const SPECIAL_KEYS: Readonly<Record<string, string>> = {
  ArrowUp: 'up',
  ArrowDown: 'down',
  ArrowLeft: 'left',
  ArrowRight: 'right',
  ' ': 'space',
  Escape: 'esc',
  Enter: 'return',
  Backspace: 'backspace',
  Delete: 'delete',
  Tab: 'tab',
  '[': 'bracketleft',
  ']': 'bracketright',
  ';': 'semicolon',
  "'": 'quote',
  '`': 'grave',
  '\\': 'backslash',
  '/': 'slash',
  ',': 'comma',
  '.': 'period',
  '-': 'minus',
  '=': 'equal',
  '+': 'plus',
};

const MODIFIER_KEYS: ReadonlySet<string> = new Set(['Control', 'Alt', 'Shift', 'Meta']);
const ARROW_KEYS: ReadonlySet<string> = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);

export const MOVE_ACTION = 'move_window';
export const ARROWS_ARE_AUTOMATIC = 'Arrow keys are automatic for Move Window. Only set modifiers.';
export const NEEDS_MODIFIER = 'Must include at least one modifier (Cmd/Ctrl/Alt/Shift)';
export const NEEDS_MODIFIER_AND_KEY = 'Must include at least one modifier (Cmd/Ctrl/Alt/Shift) and one key';

export function keyName(key: string): string {
  return SPECIAL_KEYS[key] ?? key.toLowerCase();
}

function modifiers(press: KeyPress, platform: Platform): string[] {
  const parts: string[] = [];
  if (platform === 'macos' ? press.metaKey || press.ctrlKey : press.ctrlKey) parts.push(platform === 'macos' ? 'cmd' : 'ctrl');
  if (press.altKey) parts.push('alt');
  if (press.shiftKey) parts.push('shift');
  return parts;
}

// The parts to keep, or null when the press captures nothing; `message` says why when it does not.
export function capture(actionId: string, press: KeyPress, platform: Platform): { parts: string[] | null; message: string | null } {
  const mods = modifiers(press, platform);
  if (actionId === MOVE_ACTION) {
    if (ARROW_KEYS.has(press.key)) return { parts: null, message: ARROWS_ARE_AUTOMATIC };
    return mods.length > 0 ? { parts: mods, message: null } : { parts: null, message: NEEDS_MODIFIER };
  }
  const parts = MODIFIER_KEYS.has(press.key) ? mods : [...mods, keyName(press.key)];
  return parts.length >= 2 ? { parts, message: null } : { parts: null, message: NEEDS_MODIFIER_AND_KEY };
}

// How many parts make a shortcut worth saving.
export const minimumParts = (actionId: string) => (actionId === MOVE_ACTION ? 1 : 2);
