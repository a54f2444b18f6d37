import { useState } from 'react';
import { STORAGE_KEYS } from '../data';
import { useStorageChange, useWindowEvent } from '../ui';
import { isOnboardingComplete, ONBOARDING_CHANGED_EVENT } from './onboarding';

// Re-read on this window's change event and when another window changes the key.
export function useOnboardingComplete(): boolean {
  const [complete, setComplete] = useState(isOnboardingComplete);
  useWindowEvent(ONBOARDING_CHANGED_EVENT, () => setComplete(isOnboardingComplete()));
  useStorageChange([STORAGE_KEYS.ONBOARDING_COMPLETE], () => setComplete(isOnboardingComplete()));
  return complete;
}
