import { useEffect } from 'react';
import {
  connectShortcutHub,
  registerAudioCallback,
  registerCustomShortcutCallback,
  registerInputRef,
  registerScreenshotCallback,
  registerSystemAudioCallback,
  unregisterCustomShortcutCallback,
} from './shortcutHub';

const setters = {
  registerInputRef,
  registerAudioCallback,
  registerScreenshotCallback,
  registerSystemAudioCallback,
  registerCustomShortcutCallback,
  unregisterCustomShortcutCallback,
};

// Connects the page's shortcut hub on mount and hands out the setters of its callback slots.
// The subscriptions stay with the page: the next user to mount replaces them.
export function useGlobalShortcuts(): typeof setters {
  useEffect(() => {
    void connectShortcutHub();
  }, []);
  return setters;
}
