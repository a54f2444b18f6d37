// The page's shortcut hub over the back end's events, as the fake page API delivers them.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakePageApi } from '../../bridge/testing/fakePageApi';
import {
  connectShortcutHub,
  FOCUS_DELAY_MS,
  registerAudioCallback,
  registerCustomShortcutCallback,
  registerInputRef,
  registerScreenshotCallback,
  registerSystemAudioCallback,
  REGISTRATION_ERROR_EVENT,
  resetShortcutHub,
  unregisterCustomShortcutCallback,
} from './shortcutHub';

let api: FakePageApi;
let now = 10_000;

beforeEach(async () => {
  api = new FakePageApi({ label: 'main' }).install();
  now = 10_000;
  await connectShortcutHub(() => now);
});

afterEach(() => {
  resetShortcutHub();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('the shortcut hub', () => {
  it('calls the registered callback of each event', () => {
    const audio = vi.fn();
    const system = vi.fn();
    const ping = vi.fn();
    registerAudioCallback(audio);
    registerSystemAudioCallback(system);
    registerCustomShortcutCallback('ping', ping);
    api.deliver('start-audio-recording', {});
    api.deliver('toggle-system-audio', {});
    api.deliver('custom-shortcut-triggered', { action: 'ping' });
    expect([audio.mock.calls.length, system.mock.calls.length, ping.mock.calls.length]).toEqual([1, 1, 1]);

    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    unregisterCustomShortcutCallback('ping');
    api.deliver('custom-shortcut-triggered', { action: 'ping' });
    expect(ping).toHaveBeenCalledTimes(1);
    expect(log).toHaveBeenCalledWith('No callback registered for custom shortcut: ping');
  });

  it('takes screenshot events at most once per 300 ms', () => {
    const shot = vi.fn();
    registerScreenshotCallback(shot);
    api.deliver('trigger-screenshot', {});
    now += 200;
    api.deliver('trigger-screenshot', {});
    expect(shot).toHaveBeenCalledTimes(1);
    now += 100;
    api.deliver('trigger-screenshot', {});
    expect(shot).toHaveBeenCalledTimes(2);
  });

  it('reports a screenshot without a callback, and a failing callback', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    api.deliver('trigger-screenshot', {});
    expect(log).toHaveBeenCalledWith('Screenshot shortcut triggered but no callback registered.');
    registerScreenshotCallback(() => Promise.reject(new Error('no screen')));
    now += 1000;
    api.deliver('trigger-screenshot', {});
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('Screenshot shortcut callback failed:', expect.any(Error)));
  });

  it('focuses the registered input 100 ms after the event', () => {
    vi.useFakeTimers();
    const input = document.createElement('textarea');
    document.body.appendChild(input);
    registerInputRef(input);
    api.deliver('focus-text-input', {});
    vi.advanceTimersByTime(FOCUS_DELAY_MS - 1);
    expect(document.activeElement).not.toBe(input);
    vi.advanceTimersByTime(1);
    expect(document.activeElement).toBe(input);
    input.remove();
  });

  it('passes registration failures on as a page event', () => {
    const seen: unknown[] = [];
    const on = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener(REGISTRATION_ERROR_EVENT, on);
    api.deliver('shortcut-registration-error', [['screenshot', 'ctrl+shift+s', 'taken']]);
    window.removeEventListener(REGISTRATION_ERROR_EVENT, on);
    expect(seen).toEqual([[['screenshot', 'ctrl+shift+s', 'taken']]]);
  });

  it('replaces its subscriptions when connected again, never doubling them', async () => {
    const system = vi.fn();
    registerSystemAudioCallback(system);
    await connectShortcutHub(() => now);
    await connectShortcutHub(() => now);
    for (const e of [
      'focus-text-input',
      'start-audio-recording',
      'trigger-screenshot',
      'toggle-system-audio',
      'custom-shortcut-triggered',
      'shortcut-registration-error',
    ]) {
      expect(api.listenerCount(e)).toBe(1);
    }
    api.deliver('toggle-system-audio', {});
    expect(system).toHaveBeenCalledTimes(1);
  });
});
