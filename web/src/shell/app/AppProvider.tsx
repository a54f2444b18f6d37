// The application settings of one window (what `useApp()` reads): persona text, screenshot
// settings, window settings, audio devices and image support, kept in step with the other
// windows through local storage. The persona text starts from the copilot's default prompt, once
// personas have settled a stored earlier default.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import {
  AppContext,
  DEFAULT_SCREENSHOT_CONFIG,
  EMPTY_AUDIO_DEVICES,
  applyCursor,
  applyCustomizable,
  cursorSetting,
  getCustomizableState,
  initAutostartOnce,
  loadCustomizableState,
  readScreenshotConfig,
  updateAlwaysOnTop,
  updateAutostart,
  updateCursorType,
  updatePrivacyMode,
  type AppState,
  type AudioDeviceChoice,
  type CursorType,
  type CustomizableState,
  type ScreenshotConfig,
  type SelectedAudioDevices,
} from '../../app';
import { currentWindowLabel, getPlatform, invoke, isDesktopShell } from '../../bridge';
import { DEFAULT_SYSTEM_PROMPT } from '../../ai';
import { safeLocalStorage, STORAGE_KEYS } from '../../data';
import { seedLocalDefaults } from '../../personas';
import { useStorageChange } from '../../ui';
import { getAppVersion, trackAppStart } from './appInfo';
import { useAppIconEvents } from './useAppIconEvents';

// Keys whose change in another window re-reads everything.
const RELOAD_KEYS = [STORAGE_KEYS.SYSTEM_PROMPT, STORAGE_KEYS.SCREENSHOT_CONFIG, STORAGE_KEYS.CUSTOMIZABLE, STORAGE_KEYS.SELECTED_AUDIO_DEVICES];

function isDeviceChoice(v: unknown): v is AudioDeviceChoice {
  return !!v && typeof v === 'object' && typeof (v as AudioDeviceChoice).id === 'string' && typeof (v as AudioDeviceChoice).name === 'string';
}

function readAudioDevices(): SelectedAudioDevices | null {
  const text = safeLocalStorage.getItem(STORAGE_KEYS.SELECTED_AUDIO_DEVICES);
  if (text === null) return null;
  try {
    const v = JSON.parse(text) as Partial<SelectedAudioDevices> | null;
    if (!v || typeof v !== 'object' || Array.isArray(v)) return null;
    return {
      input: isDeviceChoice(v.input) ? v.input : EMPTY_AUDIO_DEVICES.input,
      output: isDeviceChoice(v.output) ? v.output : EMPTY_AUDIO_DEVICES.output,
    };
  } catch {
    console.error('Failed to parse selected audio devices');
    return null;
  }
}

function applyCursorFor(state: CustomizableState) {
  applyCursor(
    cursorSetting(state.cursor.type, {
      dashboard: currentWindowLabel() === 'dashboard',
      platform: getPlatform(),
      desktop: isDesktopShell(),
    }),
  );
}

let startTracked = false;

// The stored settings as this window reads them at start and after another window's change.
function readStoredPrompt(): string | null {
  seedLocalDefaults();
  return safeLocalStorage.getItem(STORAGE_KEYS.SYSTEM_PROMPT);
}

export function AppProvider({ children }: { children: ReactNode }) {
  const [systemPrompt, setSystemPromptState] = useState(() => readStoredPrompt() ?? DEFAULT_SYSTEM_PROMPT);
  const [screenshotConfiguration, setScreenshotState] = useState<ScreenshotConfig>(() =>
    readScreenshotConfig(safeLocalStorage.getItem(STORAGE_KEYS.SCREENSHOT_CONFIG), { ...DEFAULT_SCREENSHOT_CONFIG }),
  );
  const [customizable, setCustomizable] = useState<CustomizableState>(loadCustomizableState);
  const [selectedAudioDevices, setAudioState] = useState<SelectedAudioDevices>(() => readAudioDevices() ?? EMPTY_AUDIO_DEVICES);
  const [supportsImages, setSupportsImagesState] = useState(true);

  const loadData = useCallback(() => {
    const prompt = readStoredPrompt();
    if (prompt !== null) setSystemPromptState(prompt);
    const screenshot = safeLocalStorage.getItem(STORAGE_KEYS.SCREENSHOT_CONFIG);
    setScreenshotState((current) => readScreenshotConfig(screenshot, current));
    setCustomizable(loadCustomizableState());
    const devices = readAudioDevices();
    if (devices) setAudioState(devices);
  }, []);

  // Once per window: image support is recorded, start at login set up the first time, and the
  // start reported.
  useEffect(() => {
    safeLocalStorage.setItem(STORAGE_KEYS.SUPPORTS_IMAGES, 'true');
    void initAutostartOnce(getCustomizableState());
    if (!startTracked) {
      startTracked = true;
      getAppVersion()
        .then(trackAppStart)
        .catch((error: unknown) => console.debug('Failed to track app start:', error));
    }
  }, []);

  // Every change of the record (the first load included) reaches the window and its pointer.
  useEffect(() => {
    applyCursorFor(customizable);
    void applyCustomizable(customizable);
  }, [customizable]);

  useAppIconEvents(customizable.privacyMode.isEnabled);
  useStorageChange(RELOAD_KEYS, loadData);
  useStorageChange([STORAGE_KEYS.SUPPORTS_IMAGES], () => {
    setSupportsImagesState(safeLocalStorage.getItem(STORAGE_KEYS.SUPPORTS_IMAGES) !== 'false');
  });

  const setSystemPrompt = useCallback((text: string) => {
    safeLocalStorage.setItem(STORAGE_KEYS.SYSTEM_PROMPT, text);
    setSystemPromptState(text);
  }, []);
  const setScreenshotConfiguration = useCallback((config: ScreenshotConfig) => {
    safeLocalStorage.setItem(STORAGE_KEYS.SCREENSHOT_CONFIG, JSON.stringify(config));
    setScreenshotState(config);
  }, []);
  const setSelectedAudioDevices = useCallback((devices: SelectedAudioDevices) => {
    safeLocalStorage.setItem(STORAGE_KEYS.SELECTED_AUDIO_DEVICES, JSON.stringify(devices));
    setAudioState(devices);
  }, []);
  const setSupportsImages = useCallback((on: boolean) => {
    safeLocalStorage.setItem(STORAGE_KEYS.SUPPORTS_IMAGES, on ? 'true' : 'false');
    setSupportsImagesState(on);
  }, []);

  const togglePrivacyMode = useCallback(
    async (on: boolean) => {
      setCustomizable(updatePrivacyMode(on));
      try {
        await invoke('set_window_content_protected', { protected: on });
      } catch (error) {
        console.error('Failed to toggle privacy mode:', error);
      }
      loadData();
    },
    [loadData],
  );
  const toggleAlwaysOnTop = useCallback(
    async (on: boolean) => {
      setCustomizable(updateAlwaysOnTop(on));
      try {
        await invoke('set_always_on_top', { enabled: on });
      } catch (error) {
        console.error('Failed to toggle always on top:', error);
      }
      loadData();
    },
    [loadData],
  );
  const toggleAutostart = useCallback(
    async (on: boolean) => {
      setCustomizable(updateAutostart(on));
      try {
        await invoke(on ? 'plugin:autostart|enable' : 'plugin:autostart|disable');
      } catch (error) {
        console.error('Failed to toggle autostart:', error);
        setCustomizable(updateAutostart(!on));
      }
      loadData();
    },
    [loadData],
  );
  const setCursorType = useCallback(
    (type: CursorType) => {
      setCustomizable(updateCursorType(type));
      loadData();
    },
    [loadData],
  );

  const value = useMemo<AppState>(
    () => ({
      systemPrompt,
      setSystemPrompt,
      screenshotConfiguration,
      setScreenshotConfiguration,
      customizable,
      togglePrivacyMode,
      toggleAlwaysOnTop,
      toggleAutostart,
      setCursorType,
      selectedAudioDevices,
      setSelectedAudioDevices,
      supportsImages,
      setSupportsImages,
      loadData,
    }),
    [
      systemPrompt,
      setSystemPrompt,
      screenshotConfiguration,
      setScreenshotConfiguration,
      customizable,
      togglePrivacyMode,
      toggleAlwaysOnTop,
      toggleAutostart,
      setCursorType,
      selectedAudioDevices,
      setSelectedAudioDevices,
      supportsImages,
      setSupportsImages,
      loadData,
    ],
  );
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
