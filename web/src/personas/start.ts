// What a routed window starts of this feature before it renders: the hosted onboarding state read
// whenever a user signs in, and the persona templates handed to the copilot, which recognises
// the scenario of a persona made from one.
import { setPersonaTemplates } from '../copilot';
import { connectOnboardingToSession } from './onboarding';
import { SAMPLE_SYSTEM_PROMPTS } from './templates';

let started = false;

export function startPersonas(): void {
  if (started) return;
  started = true;
  connectOnboardingToSession();
  setPersonaTemplates(SAMPLE_SYSTEM_PROMPTS);
}
