import { X } from 'lucide-react';
import { Dialog as D } from 'radix-ui';
import { useState } from 'react';
import { Button } from '../ui';
import { Slides } from './Slides';
import styles from './tour.module.css';
import type { Slide } from './tours';

export interface ShowcaseTourProps {
  open: boolean;
  // Closing in any way: the close button, the backdrop, Escape, or the last slide's button.
  onClose: () => void;
  // The last slide's "Show me around".
  onComplete: () => void;
  slides: readonly Slide[];
}

// "How it works": a slide show in a dialog. Each opening starts at the first slide.
export function ShowcaseTour({ open, onClose, onComplete, slides }: ShowcaseTourProps) {
  return (
    <D.Root
      open={open}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
    >
      <D.Portal>
        <D.Overlay className={styles.backdrop} />
        <D.Content className={styles.showcase} data-testid="showcase-tour">
          <D.Title className={styles.srOnly}>How it works</D.Title>
          <D.Description className={styles.srOnly}>A quick tour of how Tavelin works</D.Description>
          <D.Close asChild>
            <Button variant="ghost" size="icon" className={styles.close} aria-label="Close">
              <X size={16} />
            </Button>
          </D.Close>
          <ShowcaseBody
            slides={slides}
            onDone={() => {
              onComplete();
              onClose();
            }}
          />
        </D.Content>
      </D.Portal>
    </D.Root>
  );
}

function ShowcaseBody({ slides, onDone }: { slides: readonly Slide[]; onDone: () => void }) {
  const [index, setIndex] = useState(0);
  const last = index === slides.length - 1;
  return (
    <>
      <Slides slides={slides} index={index} onIndex={setIndex} />
      <div className={styles.tourActions}>
        <Button disabled={index === 0} onClick={() => setIndex(index - 1)}>
          Back
        </Button>
        {last ? (
          <Button variant="primary" onClick={onDone}>
            Show me around
          </Button>
        ) : (
          <Button variant="primary" onClick={() => setIndex(index + 1)}>
            Next
          </Button>
        )}
      </div>
    </>
  );
}
