// Personas (system prompts), the profile and onboarding.
export { PersonasPage } from './PersonasPage';
export { ProfilePage } from './ProfilePage';
export { OnboardingFlow } from './OnboardingFlow';
export { isOnboardingComplete, setOnboardingComplete, ONBOARDING_CHANGED_EVENT } from './onboarding';
export { useOnboardingComplete } from './useOnboardingComplete';
