import { ChevronDown } from 'lucide-react';
import { useMemo } from 'react';
import { px } from '../../ai';
import { Markdown } from '../../ui';
import type { TrackKey } from '../pipeline/types';
import { parseSteps, stepHeading } from './parseSteps';
import { registerWalkthroughs } from './registry';
import { WALKTHROUGH_DEFAULT, WALKTHROUGH_KEY } from './texts';
import styles from './walkthroughs.module.css';

registerWalkthroughs();

const FADE_STEP_MS = 70;
const FADE_CAP = 8;

// The topic's worked walkthrough, one open card per step, fading in one after another.
export function WorkedExample({ category }: { category: TrackKey }) {
  const text = px(WALKTHROUGH_KEY(category), WALKTHROUGH_DEFAULT[category]);
  const steps = useMemo(() => parseSteps(text), [text]);
  return (
    <ol className={styles.steps} aria-label="Worked walkthrough">
      {steps.map((step, k) => (
        <li key={k} className={styles.step} style={{ animationDelay: `${Math.min(k, FADE_CAP) * FADE_STEP_MS}ms` }}>
          <details open className={styles.stepCard}>
            <summary className={styles.stepSummary}>
              <span className={styles.stepNumber}>{k + 1}</span>
              {step.title !== null && <span className={styles.stepTitle}>{stepHeading(step.title)}</span>}
              <ChevronDown size={16} className={styles.chevron} aria-hidden />
            </summary>
            {step.body && <Markdown className={styles.stepBody}>{step.body}</Markdown>}
          </details>
        </li>
      ))}
    </ol>
  );
}
