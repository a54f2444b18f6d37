// The window settings under "customizable": privacy mode, always on top, start at login and the
// drawn pointer, and how a window applies them.
import { invoke, type Platform } from '../../bridge';
import { safeLocalStorage, STORAGE_KEYS } from '../../data';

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

// Each member present (truthy) in the stored object is taken, the default member otherwise.
export function mergeCustomizable(stored: unknown): CustomizableState {
  const s = stored && typeof stored === 'object' ? (stored as Partial<CustomizableState>) : {};
  return {
    privacyMode: s.privacyMode || { ...DEFAULT_CUSTOMIZABLE_STATE.privacyMode },
    alwaysOnTop: s.alwaysOnTop || { ...DEFAULT_CUSTOMIZABLE_STATE.alwaysOnTop },
    autostart: s.autostart || { ...DEFAULT_CUSTOMIZABLE_STATE.autostart },
    cursor: s.cursor || { ...DEFAULT_CUSTOMIZABLE_STATE.cursor },
  };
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

// Reads the record at start and writes the merged one back when there was none, or when it
// predates the start-at-login member.
export function loadCustomizableState(): CustomizableState {
  const text = safeLocalStorage.getItem(STORAGE_KEYS.CUSTOMIZABLE);
  const state = getCustomizableState();
  let lacksAutostart = text === null;
  if (text !== null) {
    try {
      const parsed = JSON.parse(text) as Partial<CustomizableState> | null;
      lacksAutostart = !parsed || !parsed.autostart;
    } catch {
      lacksAutostart = false;
    }
  }
  if (lacksAutostart) setCustomizableState(state);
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
