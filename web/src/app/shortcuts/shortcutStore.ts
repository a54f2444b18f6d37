// The global-shortcut table, kept in local storage under "shortcuts" and sent whole to the back
// end, which registers it with the system. Keys are lower-case parts joined by "+"
// ("ctrl+shift+d"); the move action's key is a modifier alone, to which the back end adds the
// four arrow keys.
import { getPlatform, type Platform, type ShortcutBinding } from '../../bridge';
import { safeLocalStorage, STORAGE_KEYS } from '../../data';

export interface ShortcutActionDefinition {
  id: string;
  name: string;
  description: string;
  defaultKey: { macos: string; windows: string; linux: string };
}

export interface ShortcutsConfig {
  bindings: Record<string, ShortcutBinding>;
  customActions: ShortcutActionDefinition[];
}

const action = (id: string, name: string, description: string, macos: string, other: string): ShortcutActionDefinition => ({
  id,
  name,
  description,
  defaultKey: { macos, windows: other, linux: other },
});

export const DEFAULT_SHORTCUT_ACTIONS: readonly ShortcutActionDefinition[] = [
  action('toggle_dashboard', 'Toggle Dashboard', 'Open/Close the dashboard window', 'cmd+shift+d', 'ctrl+shift+d'),
  action('toggle_window', 'Toggle Window', 'Show/Hide the main window', 'cmd+backslash', 'ctrl+backslash'),
  action('focus_input', 'Refocus Input Box', 'Bring Tavelin forward and place the cursor in the input area', 'cmd+shift+i', 'ctrl+shift+i'),
  action('move_window', 'Move Window', 'Move overlay with arrow keys (hold to move continuously)', 'cmd', 'ctrl'),
  action('system_audio', 'System Audio', 'Toggle system audio capture', 'cmd+shift+m', 'ctrl+shift+m'),
  action('audio_recording', 'Voice Input', 'Start voice recording', 'cmd+shift+a', 'ctrl+shift+a'),
  action('screenshot', 'Screenshot', 'Capture screenshot', 'cmd+shift+s', 'ctrl+shift+s'),
];

export const SHORTCUT_MODIFIERS: readonly string[] = ['cmd', 'ctrl', 'alt', 'shift'];

const KEY_NAMES = [
  ...'abcdefghijklmnopqrstuvwxyz',
  ...'0123456789',
  ...Array.from({ length: 12 }, (_, i) => `f${i + 1}`),
  'space',
  'return',
  'enter',
  'tab',
  'backspace',
  'delete',
  'esc',
  'escape',
  'up',
  'down',
  'left',
  'right',
  'backslash',
  'slash',
  'comma',
  'period',
  'minus',
  'equal',
  'plus',
  'bracketleft',
  'bracketright',
  'semicolon',
  'quote',
  'grave',
];
const ACCEPTED_PARTS: ReadonlySet<string> = new Set([...SHORTCUT_MODIFIERS, ...KEY_NAMES]);

export function getPlatformDefaultKey(definition: ShortcutActionDefinition, platform: Platform = getPlatform()): string {
  return definition.defaultKey[platform];
}

export function getDefaultShortcutsConfig(platform: Platform = getPlatform()): ShortcutsConfig {
  const bindings: Record<string, ShortcutBinding> = {};
  for (const a of DEFAULT_SHORTCUT_ACTIONS) bindings[a.id] = { action: a.id, key: getPlatformDefaultKey(a, platform), enabled: true };
  return { bindings, customActions: [] };
}

function isBinding(v: unknown): v is ShortcutBinding {
  if (!v || typeof v !== 'object' || Array.isArray(v)) return false;
  const b = v as Partial<ShortcutBinding>;
  return typeof b.key === 'string' && typeof b.enabled === 'boolean';
}

function isActionDefinition(v: unknown): v is ShortcutActionDefinition {
  if (!v || typeof v !== 'object') return false;
  const d = v as Partial<ShortcutActionDefinition>;
  return typeof d.id === 'string' && typeof d.name === 'string';
}

// The stored table over the defaults: a stored binding wins for its action, and an action added
// since the table was stored comes with its default key. A stored binding the back end could not
// read (no text key, no on/off flag) would make it refuse the whole table at every start, so it
// gives way to the default.
export function getShortcutsConfig(platform: Platform = getPlatform()): ShortcutsConfig {
  const defaults = getDefaultShortcutsConfig(platform);
  const text = safeLocalStorage.getItem(STORAGE_KEYS.SHORTCUTS);
  if (text === null) return defaults;
  try {
    const stored = JSON.parse(text) as { bindings?: unknown; customActions?: unknown } | null;
    const bindings = { ...defaults.bindings };
    const storedBindings = stored && typeof stored === 'object' ? stored.bindings : undefined;
    if (storedBindings && typeof storedBindings === 'object' && !Array.isArray(storedBindings)) {
      for (const [id, binding] of Object.entries(storedBindings)) {
        if (isBinding(binding)) bindings[id] = { action: typeof binding.action === 'string' ? binding.action : id, key: binding.key, enabled: binding.enabled };
        else console.warn('Ignoring a stored shortcut that cannot be read:', id);
      }
    }
    const custom = stored && typeof stored === 'object' && Array.isArray(stored.customActions) ? stored.customActions : [];
    return { bindings, customActions: custom.filter(isActionDefinition) };
  } catch (error) {
    console.error('Failed to get shortcuts config:', error);
    return defaults;
  }
}

export function setShortcutsConfig(config: ShortcutsConfig): void {
  try {
    localStorage.setItem(STORAGE_KEYS.SHORTCUTS, JSON.stringify(config));
  } catch (error) {
    console.error('Failed to save shortcuts config:', error);
  }
}

export function updateShortcutBinding(actionId: string, key: string, enabled = true): ShortcutsConfig {
  const config = getShortcutsConfig();
  config.bindings[actionId] = { action: actionId, key, enabled };
  setShortcutsConfig(config);
  return config;
}

export function resetShortcutsToDefaults(): ShortcutsConfig {
  const config = getDefaultShortcutsConfig();
  setShortcutsConfig(config);
  return config;
}

export interface ShortcutConflict {
  key: string;
  actions: string[];
}

// The enabled bindings of other actions that use `key` (in any letter case).
export function checkShortcutConflicts(key: string, excludeActionId?: string, config: ShortcutsConfig = getShortcutsConfig()): ShortcutConflict | null {
  const wanted = key.toLowerCase();
  const actions = Object.entries(config.bindings)
    .filter(([id, b]) => id !== excludeActionId && b.enabled && b.key.toLowerCase() === wanted)
    .map(([id]) => id);
  return actions.length ? { key, actions } : null;
}

// A modifier and a key from the accepted list: "ctrl+shift+d" passes, "ctrl" alone does not.
export function validateShortcutKey(key: string): boolean {
  const parts = key
    .toLowerCase()
    .split('+')
    .map((p) => p.trim());
  if (parts.length < 2) return false;
  if (!parts.some((p) => SHORTCUT_MODIFIERS.includes(p))) return false;
  return parts.every((p) => ACCEPTED_PARTS.has(p));
}

export function formatShortcutKeyForDisplay(key: string): string {
  return key
    .split('+')
    .map((p) => p.trim())
    .map((p) => (p ? p[0]!.toUpperCase() + p.slice(1) : p))
    .join(' + ');
}

export function getAllShortcutActions(includeCustom = false): ShortcutActionDefinition[] {
  const all = [...DEFAULT_SHORTCUT_ACTIONS];
  if (includeCustom) all.push(...getShortcutsConfig().customActions);
  return all;
}
