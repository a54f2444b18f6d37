import { useEffect } from 'react';
import { getShortcutsConfig, REGISTRATION_ERROR_EVENT, useGlobalShortcuts, useWindowResize } from '../../app';
import { invoke } from '../../bridge';
import { useSystemAudio } from '../../copilot';
import { migrateLocalStorageToSQLite, safeLocalStorage } from '../../data';

// The back end's report of shortcuts it could not register: [action, key, error] triples.
export function registrationFailures(detail: unknown): Array<{ action: string; key: string; error: string }> {
  if (!Array.isArray(detail)) return [];
  return detail
    .filter((e): e is unknown[] => Array.isArray(e))
    .map(([action, key, error]) => ({ action: String(action ?? ''), key: String(key ?? ''), error: String(error ?? '') }))
    .filter((e) => e.action !== '' && e.key !== '');
}

// Set by the one-time import of the conversations older versions kept in local storage.
export const LEGACY_IMPORT_DONE_KEY = 'chat_history_migrated_to_sqlite';

let startedOnce = false;

// The bar's controller: the window's sizing, the shortcut hub, the live copilot engine, and what
// the bar does once at start.
export function useOverlayApp() {
  const { resizeWindow } = useWindowResize();
  const { registerSystemAudioCallback } = useGlobalShortcuts();
  const systemAudio = useSystemAudio({ resizeWindow, registerSystemAudioCallback });

  useEffect(() => {
    // Once per page: the back end holds no shortcut table until the page sends one, and the old
    // conversation history moves into the database the first time the bar starts.
    if (startedOnce) return;
    startedOnce = true;
    invoke('update_shortcuts', { config: getShortcutsConfig() }).catch((error: unknown) => console.warn('Failed to update shortcuts:', error));
    if (safeLocalStorage.getItem(LEGACY_IMPORT_DONE_KEY) !== 'true') {
      void migrateLocalStorageToSQLite().catch((error: unknown) => console.error('Failed to import the conversation history:', error));
    }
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
