// Whether first-run onboarding is done: "1" under its key, and a window event after each change.
import { safeLocalStorage, STORAGE_KEYS } from '../data';

export const ONBOARDING_CHANGED_EVENT = 'tavelin-onboarding-changed';

export function isOnboardingComplete(): boolean {
  return safeLocalStorage.getItem(STORAGE_KEYS.ONBOARDING_COMPLETE) === '1';
}

export function setOnboardingComplete(complete = true): void {
  if (complete) safeLocalStorage.setItem(STORAGE_KEYS.ONBOARDING_COMPLETE, '1');
  else safeLocalStorage.removeItem(STORAGE_KEYS.ONBOARDING_COMPLETE);
  window.dispatchEvent(new Event(ONBOARDING_CHANGED_EVENT));
}
