import { useEffect } from 'react';
import { invoke } from '../../bridge';
import { getShortcutsConfig } from '../shortcuts/shortcutStore';
import { REGISTRATION_ERROR_EVENT } from '../shortcuts/shortcutHub';
import { useGlobalShortcuts } from '../shortcuts/useGlobalShortcuts';
import { overlayBarParts } from './barParts';
import { useWindowResize } from './useWindowResize';

// The back end's report of shortcuts it could not register: [action, key, error] triples.
export function registrationFailures(detail: unknown): Array<{ action: string; key: string; error: string }> {
  if (!Array.isArray(detail)) return [];
  return detail
    .filter((e): e is unknown[] => Array.isArray(e))
    .map(([action, key, error]) => ({ action: String(action ?? ''), key: String(key ?? ''), error: String(error ?? '') }))
    .filter((e) => e.action !== '' && e.key !== '');
}

let shortcutsSent = false;

// The bar's controller: the window's sizing, the shortcut hub, the live copilot engine, and what
// the bar does once at start.
export function useOverlayApp() {
  const { resizeWindow } = useWindowResize();
  const { registerSystemAudioCallback } = useGlobalShortcuts();
  const systemAudio = overlayBarParts().copilot.useSystemAudio({ resizeWindow, registerSystemAudioCallback });

  useEffect(() => {
    // The back end holds no shortcut table until the page sends one; once per page.
    if (shortcutsSent) return;
    shortcutsSent = true;
    invoke('update_shortcuts', { config: getShortcutsConfig() }).catch((error: unknown) =>
      console.warn('Failed to update shortcuts:', error),
    );
  }, []);

  useEffect(() => {
    const onFailure = (e: Event) => {
      const failures = registrationFailures((e as CustomEvent<unknown>).detail);
      if (failures.length) console.warn('Some shortcuts could not be registered:', failures);
    };
    window.addEventListener(REGISTRATION_ERROR_EVENT, onFailure);
    return () => window.removeEventListener(REGISTRATION_ERROR_EVENT, onFailure);
  }, []);

  return { systemAudio, resizeWindow };
}
