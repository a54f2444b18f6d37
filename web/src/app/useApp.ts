// The application settings of one window (persona text, screenshot settings, window settings,
// audio devices, image support) as every page reads them: `useApp()` inside the provider that
// the window's root mounts (shell/app/AppProvider.tsx), which keeps them in step with the other
// windows.
import { createContext, useContext } from 'react';
import type { CursorType, CustomizableState } from './customizable';
import type { ScreenshotConfig } from './screenshotConfig';

export interface AudioDeviceChoice {
  id: string;
  name: string;
}

export interface SelectedAudioDevices {
  input: AudioDeviceChoice;
  output: AudioDeviceChoice;
}

export const EMPTY_AUDIO_DEVICES: SelectedAudioDevices = { input: { id: '', name: '' }, output: { id: '', name: '' } };

export interface AppState {
  systemPrompt: string;
  setSystemPrompt(text: string): void;
  screenshotConfiguration: ScreenshotConfig;
  setScreenshotConfiguration(config: ScreenshotConfig): void;
  customizable: CustomizableState;
  togglePrivacyMode(on: boolean): Promise<void>;
  toggleAlwaysOnTop(on: boolean): Promise<void>;
  toggleAutostart(on: boolean): Promise<void>;
  setCursorType(type: CursorType): void;
  selectedAudioDevices: SelectedAudioDevices;
  setSelectedAudioDevices(devices: SelectedAudioDevices): void;
  supportsImages: boolean;
  setSupportsImages(on: boolean): void;
  loadData(): void;
}

export const AppContext = createContext<AppState | null>(null);

export function useApp(): AppState {
  const state = useContext(AppContext);
  if (!state) throw new Error('useApp must be used within a AppProvider');
  return state;
}
