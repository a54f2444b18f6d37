import { useSyncExternalStore } from 'react';
import { STORAGE_KEYS } from '../data';
import { isOnboardingComplete, ONBOARDING_CHANGED_EVENT } from './onboarding';

// Follows this window's change event and another window's change of the key. A change that
// lands between the first render and the subscription is not missed: the store is read again
// once subscribed.
function subscribe(onChange: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key === null || e.key === STORAGE_KEYS.ONBOARDING_COMPLETE) onChange();
  };
  window.addEventListener(ONBOARDING_CHANGED_EVENT, onChange);
  window.addEventListener('storage', onStorage);
  return () => {
    window.removeEventListener(ONBOARDING_CHANGED_EVENT, onChange);
    window.removeEventListener('storage', onStorage);
  };
}

export function useOnboardingComplete(): boolean {
  return useSyncExternalStore(subscribe, isOnboardingComplete);
}
