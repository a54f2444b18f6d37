// Personas (system prompts), the profile and onboarding.
export { PersonasPage } from './PersonasPage';
export { ProfilePage } from './ProfilePage';
export { OnboardingFlow } from './OnboardingFlow';
export { PersonaSelectionFollower } from './PersonaSelectionFollower';
export { useSystemPrompts, type SystemPrompts } from './useSystemPrompts';
export { DEFAULT_PERSONA_ID, SAMPLE_SYSTEM_PROMPTS, TEMPLATE_CATEGORIES, type PersonaTemplate } from './templates';
export { seedLocalDefaults } from './defaults';
export { startPersonas } from './start';
export {
  ONBOARDING_CHANGED_EVENT,
  connectOnboardingToSession,
  finishOnboarding,
  isOnboardingComplete,
  persistOnboarding,
  setOnboardingComplete,
  syncOnboardingFromDb,
} from './onboarding';
export { useOnboardingComplete } from './useOnboardingComplete';
export {
  DEFAULT_USER_PROFILE,
  GOAL_SUGGESTIONS,
  STYLE_OPTIONS,
  compileProfile,
  getStructuredProfile,
  getUserProfile,
  hasProfileContent,
  setStructuredProfile,
  setUserProfile,
  type StructuredProfile,
} from './profile';
export { ProfileBuilder, type ProfileBuilderProps } from './ProfileBuilder';
export { ShowcaseTour, type ShowcaseTourProps } from './ShowcaseTour';
export { SpotlightTour, type SpotlightTourProps } from './SpotlightTour';
export { HowItWorksTour } from './HowItWorksTour';
export { DASHBOARD_TOUR, HOW_IT_WORKS_SEEN_KEY, HOW_IT_WORKS_SLIDES, type Slide } from './tours';
export type { SpotlightStep } from './spotlight';
