// Personas (system prompts), the profile and onboarding.
export { PersonasPage } from './PersonasPage';
export { ProfilePage } from './ProfilePage';
export { OnboardingFlow } from './OnboardingFlow';
export { PersonaSelectionFollower } from './PersonaSelectionFollower';
export { seedLocalDefaults } from './defaults';
export { startPersonas } from './start';
export { useOnboardingComplete } from './useOnboardingComplete';
export { getUserProfile } from './profile';
export { HowItWorksTour } from './HowItWorksTour';
// The built-in persona templates (the copilot knows the scenario of a persona made from one).
export { SAMPLE_SYSTEM_PROMPTS } from './templates';
