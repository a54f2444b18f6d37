// A short animated introduction to loops: four steps that advance on their own (unless the
// system asks for reduced motion, or the user picks a step), dismissible, reopened by
// "How it works".
import { X } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { Button, useWindowEvent } from '../../ui';
import { LOOP_INTRO_OPEN_EVENT, dismissLoopIntro, isLoopIntroDismissed } from './introStore';
import styles from './loops.module.css';
import { usePrefersReducedMotion } from './usePrefersReducedMotion';

export const STEP_MS = 5200;

function RoleCards() {
  return (
    <svg viewBox="0 0 160 96" aria-hidden>
      <rect x="8" y="14" width="44" height="68" rx="6" className={styles.artSoft} />
      <rect x="58" y="8" width="44" height="80" rx="6" className={styles.artAccent} />
      <rect x="108" y="14" width="44" height="68" rx="6" className={styles.artSoft} />
      <circle cx="80" cy="32" r="9" className={styles.artInk} />
      <rect x="66" y="50" width="28" height="5" rx="2" className={styles.artInk} />
      <rect x="70" y="60" width="20" height="4" rx="2" className={styles.artInk} />
    </svg>
  );
}

function RoundList() {
  return (
    <svg viewBox="0 0 160 96" aria-hidden>
      {[0, 1, 2, 3].map((i) => (
        <g key={i} transform={`translate(24 ${12 + i * 20})`}>
          <rect width="14" height="14" rx="3" className={i === 2 ? styles.artSoft : styles.artAccent} />
          {i !== 2 && <path d="M3 7 l3 3 l5 -6" className={styles.artTick} />}
          <rect x="22" y="4" width={70 - i * 8} height="6" rx="3" className={styles.artSoft} />
        </g>
      ))}
    </svg>
  );
}

function Clock() {
  return (
    <svg viewBox="0 0 160 96" aria-hidden>
      <circle cx="80" cy="50" r="36" className={styles.artSoft} />
      <path d="M80 50 L80 24 A26 26 0 0 1 102 37 Z" className={styles.artAccent} />
      <path d="M80 50 L80 28 M80 50 L96 58" className={styles.artHand} />
      <rect x="72" y="6" width="16" height="6" rx="2" className={styles.artInk} />
    </svg>
  );
}

function Decision() {
  return (
    <svg viewBox="0 0 160 96" aria-hidden>
      {[0, 1, 2].map((i) => (
        <circle key={i} cx={48 + i * 32} cy="30" r="12" className={styles.artSoft} />
      ))}
      <rect x="36" y="54" width="88" height="30" rx="15" className={styles.artAccent} />
      <path d="M62 69 l8 8 l16 -16" className={styles.artTick} />
    </svg>
  );
}

export const LOOP_INTRO_STEPS: ReadonlyArray<{ name: string; title: string; caption: string; art: () => ReactNode }> = [
  { name: 'Step 1', title: 'Pick the role', caption: 'Choose the hiring process you are preparing for, from new-grad engineer to CFO.', art: RoleCards },
  { name: 'Step 2', title: 'Choose the rounds', caption: 'Keep every round of the loop, or only the ones you want to rehearse.', art: RoundList },
  { name: 'Step 3', title: 'Sit each round', caption: 'Each round is a timed interview that cannot be paused, graded when it ends.', art: Clock },
  { name: 'Step 4', title: 'Get the call', caption: 'A hiring committee reads every round and makes one hire or no-hire decision.', art: Decision },
];

export function LoopIntro() {
  const [open, setOpen] = useState(() => !isLoopIntroDismissed());
  const [step, setStep] = useState(0);
  const [picked, setPicked] = useState(false);
  const reduced = usePrefersReducedMotion();
  const auto = open && !reduced && !picked;

  useWindowEvent(LOOP_INTRO_OPEN_EVENT, () => {
    setStep(0);
    setPicked(false);
    setOpen(true);
  });

  useEffect(() => {
    if (!auto) return;
    const timer = setTimeout(() => setStep((s) => (s + 1) % LOOP_INTRO_STEPS.length), STEP_MS);
    return () => clearTimeout(timer);
  }, [auto, step]);

  if (!open) return null;
  const current = LOOP_INTRO_STEPS[step]!;
  const Art = current.art;
  return (
    <section className={styles.intro} aria-label="How loops work" data-testid="loop-intro">
      <Button
        variant="ghost"
        size="icon"
        className={styles.introClose}
        aria-label="Dismiss"
        onClick={() => {
          dismissLoopIntro();
          setOpen(false);
        }}
      >
        <X size={16} />
      </Button>
      <div className={styles.introArt}>
        <Art />
      </div>
      <div className={styles.introText}>
        <span className={styles.introStep}>{current.name}</span>
        <h3>{current.title}</h3>
        <p>{current.caption}</p>
        <div className={styles.introSteps} role="group" aria-label="Steps">
          {LOOP_INTRO_STEPS.map((s, i) => (
            <button
              key={s.title}
              type="button"
              className={styles.introDot}
              aria-label={s.title}
              aria-current={i === step ? 'step' : undefined}
              onClick={() => {
                setPicked(true);
                setStep(i);
              }}
            >
              {i === step && auto && <span key={step} className={styles.introProgress} style={{ animationDuration: `${STEP_MS}ms` }} data-testid="loop-intro-progress" />}
            </button>
          ))}
        </div>
      </div>
    </section>
  );
}
