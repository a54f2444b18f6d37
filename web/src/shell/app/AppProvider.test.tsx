import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { useApp, cursorSetting, readScreenshotConfig } from '../../app';
import { FakePageApi } from '../../bridge/testing/fakePageApi';
import { DEFAULT_SYSTEM_PROMPT, OLD_DEFAULT_SYSTEM_PROMPTS } from '../../ai';
import { AppProvider } from './AppProvider';
import { mergeCustomizable } from '../../app/customizable';

const wrapper = ({ children }: { children: ReactNode }) => <AppProvider>{children}</AppProvider>;

function api(label = 'dashboard') {
  return new FakePageApi({
    label,
    commands: {
      get_app_version: () => '1.1.12',
      set_app_icon_visibility: () => null,
      set_always_on_top: () => null,
      set_window_content_protected: () => null,
      'plugin:autostart|enable': () => null,
      'plugin:autostart|disable': () => null,
      'plugin:posthog|capture': () => null,
    },
  }).install();
}

function otherWindowWrites(key: string, value: string) {
  localStorage.setItem(key, value);
  window.dispatchEvent(new StorageEvent('storage', { key, newValue: value }));
}

describe('the application settings', () => {
  it('starts from the defaults and applies the window settings', async () => {
    const page = api();
    const { result } = renderHook(() => useApp(), { wrapper });
    expect(result.current.systemPrompt).toBe(DEFAULT_SYSTEM_PROMPT);
    expect(result.current.screenshotConfiguration).toEqual({
      mode: 'manual',
      autoPrompt: 'Analyze this screenshot and provide insights',
      enabled: true,
    });
    expect(result.current.supportsImages).toBe(true);
    expect(localStorage.getItem('supports_images')).toBe('true');
    await waitFor(() => expect(page.callsOf('set_always_on_top')).toEqual([{ enabled: true }]));
    expect(page.callsOf('set_window_content_protected')).toEqual([{ protected: false }]);
    expect(page.callsOf('set_app_icon_visibility')).toEqual([{ visible: true }]);
    // Start at login is set once per installation.
    await waitFor(() => expect(localStorage.getItem('autostart_initialized')).toBe('true'));
    expect(page.callsOf('plugin:autostart|enable')).toEqual([{}]);
    expect(JSON.parse(localStorage.getItem('customizable')!)).toEqual(mergeCustomizable(null));
  });

  it('replaces a stored earlier default prompt and keeps a user prompt', () => {
    api();
    localStorage.setItem('system_prompt', `  ${OLD_DEFAULT_SYSTEM_PROMPTS[0]}\n`);
    const { result, unmount } = renderHook(() => useApp(), { wrapper });
    expect(result.current.systemPrompt).toBe(DEFAULT_SYSTEM_PROMPT);
    expect(localStorage.getItem('system_prompt')).toBe(DEFAULT_SYSTEM_PROMPT);
    unmount();
    localStorage.setItem('system_prompt', 'Be a pirate.');
    expect(renderHook(() => useApp(), { wrapper }).result.current.systemPrompt).toBe('Be a pirate.');
  });

  it('re-reads everything when another window changes a watched key', async () => {
    const page = api();
    const { result } = renderHook(() => useApp(), { wrapper });
    act(() => {
      otherWindowWrites('system_prompt', 'Coach me.');
      otherWindowWrites('screenshot_config', JSON.stringify({ mode: 'auto' }));
      otherWindowWrites('selected_audio_devices', JSON.stringify({ input: { id: 'mic', name: 'Mic' } }));
      otherWindowWrites('customizable', JSON.stringify({ privacyMode: { isEnabled: true } }));
    });
    expect(result.current.systemPrompt).toBe('Coach me.');
    expect(result.current.screenshotConfiguration).toEqual({ mode: 'auto', autoPrompt: 'Analyze this screenshot and provide insights', enabled: false });
    expect(result.current.selectedAudioDevices).toEqual({ input: { id: 'mic', name: 'Mic' }, output: { id: '', name: '' } });
    expect(result.current.customizable.privacyMode.isEnabled).toBe(true);
    await waitFor(() => expect(page.callsOf('set_window_content_protected').at(-1)).toEqual({ protected: true }));
    act(() => otherWindowWrites('supports_images', 'false'));
    expect(result.current.supportsImages).toBe(false);
  });

  it('keeps the current screenshot settings when the stored text is unreadable', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const current = { mode: 'auto', autoPrompt: 'p', enabled: true };
    expect(readScreenshotConfig('{oops', current)).toBe(current);
    expect(error).toHaveBeenCalledWith('Failed to parse screenshot configuration');
    error.mockRestore();
  });

  it('writes a failed start-at-login change back', async () => {
    const page = api();
    page.handle('plugin:autostart|disable', () => {
      throw 'no autostart here';
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = renderHook(() => useApp(), { wrapper });
    await act(() => result.current.toggleAutostart(false));
    expect(error).toHaveBeenCalledWith('Failed to toggle autostart:', 'no autostart here');
    expect(result.current.customizable.autostart.isEnabled).toBe(true);
    expect(JSON.parse(localStorage.getItem('customizable')!).autostart).toEqual({ isEnabled: true });
    error.mockRestore();
  });

  it('refuses to be read outside its provider', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useApp())).toThrow('useApp must be used within a AppProvider');
    error.mockRestore();
  });

  it.each([
    ['invisible', { dashboard: false, platform: 'macos', desktop: true }, { cssValue: 'none', hidden: true }],
    ['auto', { dashboard: false, platform: 'windows', desktop: true }, { cssValue: 'auto', hidden: false }],
    ['invisible', { dashboard: true, platform: 'macos', desktop: true }, { cssValue: 'default', hidden: false }],
    ['invisible', { dashboard: false, platform: 'linux', desktop: true }, { cssValue: 'default', hidden: false }],
    ['invisible', { dashboard: false, platform: 'macos', desktop: false }, { cssValue: 'default', hidden: false }],
  ] as const)('cursor %s in %j', (type, where, expected) => {
    expect(cursorSetting(type, where)).toEqual(expected);
  });
});
