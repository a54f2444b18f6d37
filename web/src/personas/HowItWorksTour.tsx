import { useState } from 'react';
import { persistOnboarding } from './onboarding';
import { ShowcaseTour } from './ShowcaseTour';
import { SpotlightTour } from './SpotlightTour';
import { DASHBOARD_TOUR, HOW_IT_WORKS_SLIDES, isHowItWorksSeen, markHowItWorksSeen } from './tours';

// The dashboard home's tours: the "How it works" slide show, shown by itself the first time, and
// the spotlight tour it leads to. Without `open` it opens by itself until it has been seen once;
// the home page's own button can drive it through `open` and `onOpenChange`.
export function HowItWorksTour({ open, onOpenChange }: { open?: boolean; onOpenChange?: (open: boolean) => void }) {
  const [firstTime, setFirstTime] = useState(() => !isHowItWorksSeen());
  const [spotlight, setSpotlight] = useState(false);
  const close = () => {
    markHowItWorksSeen();
    void persistOnboarding(true);
    setFirstTime(false);
    onOpenChange?.(false);
  };
  return (
    <>
      <ShowcaseTour open={open ?? firstTime} onClose={close} onComplete={() => setSpotlight(true)} slides={HOW_IT_WORKS_SLIDES} />
      <SpotlightTour open={spotlight} steps={DASHBOARD_TOUR} onClose={() => setSpotlight(false)} />
    </>
  );
}
