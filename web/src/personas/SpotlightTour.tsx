import { X } from 'lucide-react';
import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Button } from '../ui';
import { bubblePosition, BUBBLE_HEIGHT_GUESS, BUBBLE_WIDTH, ringBox, type Box, type SpotlightStep } from './spotlight';
import styles from './tour.module.css';

export interface SpotlightTourProps {
  open: boolean;
  steps: readonly SpotlightStep[];
  onClose: () => void;
}

interface Layout {
  target: Box | null;
  left: number;
  top: number;
}

function findTarget(step: SpotlightStep): Element | null {
  if (!step.selector) return null;
  try {
    return document.querySelector(step.selector);
  } catch {
    return null;
  }
}

// Points at parts of the page one step at a time: the target is ringed, the rest dimmed, and a
// bubble explains it. A step whose target is not on the page shows its bubble in the middle.
export function SpotlightTour({ open, steps, onClose }: SpotlightTourProps) {
  const [index, setIndex] = useState(0);
  if (!open || steps.length === 0) return null;
  const step = steps[Math.min(index, steps.length - 1)]!;
  return createPortal(
    <Spotlight
      key={index}
      step={step}
      index={index}
      count={steps.length}
      onBack={() => setIndex((i) => Math.max(0, i - 1))}
      onNext={() => {
        if (index >= steps.length - 1) {
          setIndex(0);
          onClose();
        } else setIndex(index + 1);
      }}
      onJump={setIndex}
      onClose={() => {
        setIndex(0);
        onClose();
      }}
    />,
    document.body,
  );
}

function Spotlight({
  step,
  index,
  count,
  onBack,
  onNext,
  onJump,
  onClose,
}: {
  step: SpotlightStep;
  index: number;
  count: number;
  onBack: () => void;
  onNext: () => void;
  onJump: (i: number) => void;
  onClose: () => void;
}) {
  const bubble = useRef<HTMLDivElement>(null);
  const [layout, setLayout] = useState<Layout | null>(null);

  const measure = useCallback(() => {
    const el = findTarget(step);
    const r = el?.getBoundingClientRect();
    const target = r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;
    const height = bubble.current?.offsetHeight || BUBBLE_HEIGHT_GUESS;
    const pos = bubblePosition(target, step.placement ?? 'bottom', { width: window.innerWidth, height: window.innerHeight }, height);
    setLayout({ target, ...pos });
  }, [step]);

  useLayoutEffect(() => {
    findTarget(step)?.scrollIntoView?.({ block: 'center', inline: 'center' });
    measure();
    // Once more, now that the bubble has been drawn and has its real height.
    const frame = requestAnimationFrame(measure);
    window.addEventListener('resize', measure);
    window.addEventListener('scroll', measure, true);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', measure);
      window.removeEventListener('scroll', measure, true);
    };
  }, [step, measure]);

  const ring = layout?.target ? ringBox(layout.target) : null;
  return (
    <div className={styles.spotlight} data-testid="spotlight-tour">
      {ring ? (
        <div className={styles.ring} data-testid="spotlight-ring" style={{ left: ring.left, top: ring.top, width: ring.width, height: ring.height }} />
      ) : (
        <div className={styles.dim} />
      )}
      <div
        ref={bubble}
        className={styles.bubble}
        role="dialog"
        aria-label={step.title}
        data-testid="spotlight-bubble"
        data-centred={!layout?.target || undefined}
        style={{ width: BUBBLE_WIDTH, left: layout?.left ?? 0, top: layout?.top ?? 0, visibility: layout ? 'visible' : 'hidden' }}
      >
        <div className={styles.bubbleHead}>
          <span className={styles.muted}>
            Step {index + 1} of {count}
          </span>
          <Button variant="ghost" size="icon" aria-label="Close tour" onClick={onClose}>
            <X size={14} />
          </Button>
        </div>
        <h3 className={styles.slideTitle}>{step.title}</h3>
        {step.body && <p className={styles.slideCaption}>{step.body}</p>}
        {step.bullets && (
          <ul className={styles.bullets}>
            {step.bullets.map((b) => (
              <li key={b}>{b}</li>
            ))}
          </ul>
        )}
        <div className={styles.bubbleFoot}>
          <div className={styles.dots}>
            {Array.from({ length: count }, (_, i) => (
              <button key={i} type="button" className={styles.dot} data-active={i === index || undefined} aria-label={`Step ${i + 1}`} onClick={() => onJump(i)} />
            ))}
          </div>
          <Button size="sm" disabled={index === 0} onClick={onBack}>
            Back
          </Button>
          <Button size="sm" variant="primary" onClick={onNext}>
            {index === count - 1 ? 'Got it' : 'Next'}
          </Button>
        </div>
      </div>
    </div>
  );
}
