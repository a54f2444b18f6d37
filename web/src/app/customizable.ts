// The window settings under "customizable": privacy mode, always on top, start at login and the
// drawn pointer, and how a window applies them.
import { getPlatform, invoke, type Platform } from '../bridge';
import { safeLocalStorage, STORAGE_KEYS } from '../data';

export type CursorType = 'invisible' | 'default' | 'auto';

export interface CustomizableState {
  privacyMode: { isEnabled: boolean };
  alwaysOnTop: { isEnabled: boolean };
  autostart: { isEnabled: boolean };
  cursor: { type: CursorType };
}

export const DEFAULT_CUSTOMIZABLE_STATE: Readonly<CustomizableState> = Object.freeze({
  privacyMode: { isEnabled: false },
  alwaysOnTop: { isEnabled: true },
  autostart: { isEnabled: true },
  cursor: { type: 'invisible' as CursorType },
});

const CURSOR_TYPES: readonly string[] = ['invisible', 'default', 'auto'];

export interface CursorOption {
  type: CursorType;
  label: string;
  supported: boolean;
}

// The pointer choices in the order the shortcuts page offers them. Linux has no drawn pointer,
// so "Invisible" is not available there.
export function cursorOptions(platform: Platform): CursorOption[] {
  const linux = platform === 'linux';
  return [
    { type: 'invisible', label: linux ? 'Invisible (Not supported on Linux)' : 'Invisible', supported: !linux },
    { type: 'default', label: 'Default', supported: true },
    { type: 'auto', label: 'Auto', supported: true },
  ];
}

// The first choice this platform supports: "invisible" where the overlay draws its own pointer.
export function defaultCursorType(platform: Platform): CursorType {
  return cursorOptions(platform).find((o) => o.supported)?.type ?? 'default';
}

// Whether a stored member has the shape the window commands need. A member of another shape
// (`{}`, say) would pass a mere presence check and then fail its command at every start.
const MEMBER_SHAPE: { [K in keyof CustomizableState]: (v: unknown) => boolean } = {
  privacyMode: (v) => isFlag(v),
  alwaysOnTop: (v) => isFlag(v),
  autostart: (v) => isFlag(v),
  cursor: (v) => !!v && typeof v === 'object' && CURSOR_TYPES.includes((v as { type?: unknown }).type as string),
};

function isFlag(v: unknown): boolean {
  return !!v && typeof v === 'object' && typeof (v as { isEnabled?: unknown }).isEnabled === 'boolean';
}

function storedMember<K extends keyof CustomizableState>(stored: Record<string, unknown>, key: K): CustomizableState[K] {
  const v = stored[key];
  if (MEMBER_SHAPE[key](v)) return { ...(v as CustomizableState[K]) };
  return { ...DEFAULT_CUSTOMIZABLE_STATE[key] } as CustomizableState[K];
}

// The stored pointer when this platform supports it, else the platform's default.
function storedCursor(stored: Record<string, unknown>, platform: Platform): CustomizableState['cursor'] {
  const v = stored.cursor;
  if (MEMBER_SHAPE.cursor(v)) {
    const type = (v as { type: CursorType }).type;
    if (cursorOptions(platform).some((o) => o.type === type && o.supported)) return { type };
  }
  return { type: defaultCursorType(platform) };
}

// Each member of the stored object that has its shape is taken, the default member otherwise.
export function mergeCustomizable(stored: unknown, platform: Platform = getPlatform()): CustomizableState {
  const s = stored && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  return {
    privacyMode: storedMember(s, 'privacyMode'),
    alwaysOnTop: storedMember(s, 'alwaysOnTop'),
    autostart: storedMember(s, 'autostart'),
    cursor: storedCursor(s, platform),
  };
}

// True when every member of the stored object is there with its shape.
function isWhole(stored: unknown): boolean {
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return false;
  const s = stored as Record<string, unknown>;
  return (Object.keys(MEMBER_SHAPE) as Array<keyof CustomizableState>).every((k) => MEMBER_SHAPE[k](s[k]));
}

export function getCustomizableState(): CustomizableState {
  const text = safeLocalStorage.getItem(STORAGE_KEYS.CUSTOMIZABLE);
  if (text === null) return mergeCustomizable(null);
  try {
    return mergeCustomizable(JSON.parse(text));
  } catch (error) {
    console.error('Failed to get customizable state:', error);
    return mergeCustomizable(null);
  }
}

export function setCustomizableState(state: CustomizableState): void {
  safeLocalStorage.setItem(STORAGE_KEYS.CUSTOMIZABLE, JSON.stringify(state));
}

function update(change: Partial<CustomizableState>): CustomizableState {
  const next = { ...getCustomizableState(), ...change };
  setCustomizableState(next);
  return next;
}

export const updatePrivacyMode = (isEnabled: boolean) => update({ privacyMode: { isEnabled } });
export const updateAlwaysOnTop = (isEnabled: boolean) => update({ alwaysOnTop: { isEnabled } });
export const updateAutostart = (isEnabled: boolean) => update({ autostart: { isEnabled } });
export const updateCursorType = (type: CursorType) => update({ cursor: { type } });

// Reads the record at start and writes the merged one back when there was none, when it
// predates the start-at-login member, or when a member had to be replaced by its default.
export function loadCustomizableState(): CustomizableState {
  const text = safeLocalStorage.getItem(STORAGE_KEYS.CUSTOMIZABLE);
  const state = getCustomizableState();
  let rewrite = text === null;
  if (text !== null) {
    try {
      rewrite = !isWhole(JSON.parse(text));
    } catch {
      // Unreadable text stays as it is; the defaults apply (and were reported above).
      rewrite = false;
    }
  }
  if (rewrite) setCustomizableState(state);
  return state;
}

// The window follows the record: the app icon shown, always on top, content protection.
export async function applyCustomizable(state: CustomizableState): Promise<void> {
  try {
    await Promise.all([
      invoke('set_app_icon_visibility', { visible: true }),
      invoke('set_always_on_top', { enabled: state.alwaysOnTop.isEnabled }),
      invoke('set_window_content_protected', { protected: state.privacyMode.isEnabled }),
    ]);
  } catch (error) {
    console.error('Failed to apply customizable settings:', error);
  }
}

// Start at login is set once per installation, from the record.
export async function initAutostartOnce(state: CustomizableState): Promise<void> {
  if (safeLocalStorage.getItem(STORAGE_KEYS.AUTOSTART_INITIALIZED) !== null) return;
  try {
    await invoke(state.autostart?.isEnabled === false ? 'plugin:autostart|disable' : 'plugin:autostart|enable');
    safeLocalStorage.setItem(STORAGE_KEYS.AUTOSTART_INITIALIZED, 'true');
  } catch (error) {
    console.warn('Autostart initialization skipped:', error);
  }
}

export interface CursorSetting {
  cssValue: string;
  hidden: boolean;
}

// The drawn pointer replaces the system one only in the overlay window of the desktop program,
// and not on Linux; everywhere else the system pointer stays.
export function cursorSetting(type: CursorType, where: { dashboard: boolean; platform: Platform; desktop: boolean }): CursorSetting {
  if (where.dashboard || where.platform === 'linux' || !where.desktop) return { cssValue: 'default', hidden: false };
  if (type === 'invisible') return { cssValue: 'none', hidden: true };
  return { cssValue: type, hidden: false };
}

export function applyCursor(setting: CursorSetting, root: HTMLElement = document.documentElement): void {
  root.style.setProperty('--cursor-type', setting.cssValue);
  if (setting.hidden) root.setAttribute('data-cursor', 'hidden');
  else root.removeAttribute('data-cursor');
}
