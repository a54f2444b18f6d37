import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { safeLocalStorage, STORAGE_KEYS } from '../../data';
import { useStorageChange } from '../../ui';
import { effectiveDark, plateOpacity, readThemeChoice, readTransparency, themeVariables, type ThemeChoice } from './themeMath';

export interface ThemeState {
  theme: ThemeChoice;
  setTheme(theme: ThemeChoice): void;
  transparency: number;
  onSetTransparency(value: number): void;
  highContrastText: boolean;
  onSetHighContrastText(on: boolean): void;
  isSystemThemeDark: boolean;
}

const ThemeContext = createContext<ThemeState | null>(null);
const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemDark(): boolean {
  try {
    return window.matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

function readAll() {
  return {
    theme: readThemeChoice(safeLocalStorage.getItem(STORAGE_KEYS.THEME)),
    transparency: readTransparency(safeLocalStorage.getItem(STORAGE_KEYS.TRANSPARENCY)),
    highContrastText: safeLocalStorage.getItem(STORAGE_KEYS.HIGH_CONTRAST_TEXT) === '1',
  };
}

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [stored, setStored] = useState(readAll);
  const [isSystemThemeDark] = useState(systemDark);
  // "system" keeps following the system's preference after start.
  const [liveSystemDark, setLiveSystemDark] = useState(isSystemThemeDark);

  useEffect(() => {
    let media: MediaQueryList;
    try {
      media = window.matchMedia(DARK_QUERY);
    } catch {
      return;
    }
    const onChange = (e: MediaQueryListEvent) => setLiveSystemDark(e.matches);
    media.addEventListener('change', onChange);
    return () => media.removeEventListener('change', onChange);
  }, []);

  const dark = effectiveDark(stored.theme, liveSystemDark);

  useEffect(() => {
    const root = document.documentElement;
    root.classList.toggle('dark', dark);
    root.classList.toggle('light', !dark);
    for (const [name, value] of Object.entries(themeVariables(stored.transparency, dark))) root.style.setProperty(name, value);
    root.style.setProperty('--plate-opacity', String(plateOpacity(stored.transparency)));
    root.setAttribute('data-text-plate', stored.highContrastText ? 'on' : 'off');
  }, [dark, stored.transparency, stored.highContrastText]);

  useStorageChange([STORAGE_KEYS.THEME, STORAGE_KEYS.TRANSPARENCY, STORAGE_KEYS.HIGH_CONTRAST_TEXT], () => setStored(readAll()));

  const setTheme = useCallback((theme: ThemeChoice) => {
    safeLocalStorage.setItem(STORAGE_KEYS.THEME, theme);
    setStored((s) => ({ ...s, theme }));
  }, []);
  const onSetTransparency = useCallback((value: number) => {
    const t = readTransparency(String(Math.round(value)));
    safeLocalStorage.setItem(STORAGE_KEYS.TRANSPARENCY, String(t));
    setStored((s) => ({ ...s, transparency: t }));
  }, []);
  const onSetHighContrastText = useCallback((on: boolean) => {
    safeLocalStorage.setItem(STORAGE_KEYS.HIGH_CONTRAST_TEXT, on ? '1' : '0');
    setStored((s) => ({ ...s, highContrastText: on }));
  }, []);

  const value = useMemo<ThemeState>(
    () => ({ ...stored, setTheme, onSetTransparency, onSetHighContrastText, isSystemThemeDark }),
    [stored, setTheme, onSetTransparency, onSetHighContrastText, isSystemThemeDark],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeState {
  const state = useContext(ThemeContext);
  if (!state) throw new Error('useTheme must be used within a ThemeProvider');
  return state;
}
