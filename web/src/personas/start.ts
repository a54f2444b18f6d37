// What a routed window starts of this feature before it renders: the hosted onboarding state read
// whenever a user signs in.
import { connectOnboardingToSession } from './onboarding';

let started = false;

export function startPersonas(): void {
  if (started) return;
  started = true;
  connectOnboardingToSession();
}
