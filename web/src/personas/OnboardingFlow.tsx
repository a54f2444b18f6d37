import { Button, PlaceholderPage } from '../ui';
import { setOnboardingComplete } from './onboarding';

// Until the guided onboarding is built, the user can go on to the dashboard from here.
export function OnboardingFlow() {
  return (
    <div data-testid="onboarding">
      <PlaceholderPage title="Onboarding" />
      <Button variant="primary" onClick={() => setOnboardingComplete(true)}>
        Continue to the dashboard
      </Button>
    </div>
  );
}
