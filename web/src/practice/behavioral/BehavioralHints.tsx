// The answer coach: steps to structure an answer and a model answer, both built from the user's
// own background (profile and files); without enough background it asks for it first.
import { Copy, Lightbulb } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { Button, toast } from '../../ui';
import { ModelAnswer } from '../answers/ModelAnswer';
import { SpeakButton } from '../speech/SpeakButton';
import { generateBehavioralHints, type BehavioralHints as HintsResult } from '../coaching/behavioral';
import { copyAnswer } from '../answers/copyAnswer';
import styles from './behavioral.module.css';

export interface BehavioralHintsConfig {
  // The coaching call, when another than the hosted one (tests, previews).
  generateHints?: typeof generateBehavioralHints;
}

export interface BehavioralHintsProps {
  question: string;
  config?: BehavioralHintsConfig;
  roleLevel?: string;
  disabled?: boolean;
}

export const NO_BACKGROUND =
  'Add your background first: upload a résumé in Files or fill in your Profile, then try again. The coach builds every step from your own experience.';

export function BehavioralHints(props: BehavioralHintsProps) {
  // Another question starts the coach over.
  return <HintsFor key={props.question} {...props} />;
}

function HintsFor({ question, config, roleLevel, disabled = false }: BehavioralHintsProps) {
  const [result, setResult] = useState<HintsResult | null>(null);
  const [loading, setLoading] = useState(false);
  const [shown, setShown] = useState(1);
  const [answerOpen, setAnswerOpen] = useState(false);
  const request = useRef<AbortController | null>(null);

  useEffect(() => () => request.current?.abort(), []);

  const getHints = async () => {
    request.current?.abort();
    const controller = new AbortController();
    request.current = controller;
    setLoading(true);
    try {
      const generate = config?.generateHints ?? generateBehavioralHints;
      const next = await generate({ question, roleLevel, signal: controller.signal });
      if (controller.signal.aborted) return;
      setResult(next);
      setShown(1);
      setAnswerOpen(false);
    } catch (error) {
      if (controller.signal.aborted) return;
      console.error('Behavioral hints failed:', error);
      toast('Couldn’t fetch hints', { variant: 'error' });
    } finally {
      if (request.current === controller) {
        request.current = null;
        setLoading(false);
      }
    }
  };

  const withBackground = result?.hasContext === true;
  const steps = withBackground ? result.hints : [];
  const label = loading ? 'Thinking…' : result && !withBackground ? 'Try again' : 'Get hints';

  return (
    <div className={styles.stack} data-testid="behavioral-hints">
      <Button size="sm" onClick={() => void getHints()} disabled={disabled || loading}>
        <Lightbulb size={14} /> {label}
      </Button>

      {result && !withBackground && (
        <p className={styles.note} role="note">
          {NO_BACKGROUND}
        </p>
      )}

      {withBackground && result.citations && result.citations.length > 0 && (
        <ul className={styles.citations} aria-label="Background used">
          {result.citations.map((c) => (
            <li key={`${c.n}-${c.title}`}>
              [{c.n}] {c.title}
            </li>
          ))}
        </ul>
      )}

      {steps.length > 0 && (
        <section className={styles.card}>
          <div className={styles.row}>
            <h3 className={styles.cardTitle}>Steps to structure your answer</h3>
            <span className={styles.muted}>{shown < steps.length ? `Step ${shown} of ${steps.length}` : `${steps.length} steps`}</span>
          </div>
          <ol className={styles.steps}>
            {steps.slice(0, shown).map((step, i) => (
              <li key={`${i}-${step}`} data-testid="behavioral-step">
                {step}
              </li>
            ))}
          </ol>
          <div className={styles.row}>
            <Button size="sm" variant="ghost" disabled={shown <= 1} onClick={() => setShown((n) => Math.max(1, n - 1))}>
              Back
            </Button>
            <Button size="sm" variant="ghost" disabled={shown >= steps.length} onClick={() => setShown((n) => Math.min(steps.length, n + 1))}>
              Next step
            </Button>
          </div>
        </section>
      )}

      {withBackground && result.modelAnswer && (
        <>
          <div className={styles.row}>
            <Button size="sm" variant="ghost" aria-expanded={answerOpen} onClick={() => setAnswerOpen((v) => !v)}>
              {answerOpen ? 'Hide answer' : 'Show answer'}
            </Button>
          </div>
          {answerOpen && (
            <section className={styles.card} data-testid="behavioral-hints-answer">
              <div className={styles.row}>
                <h3 className={styles.cardTitle}>Answer: grounded in your background</h3>
                <SpeakButton content={result.modelAnswer} skipCode />
                <Button size="icon" variant="ghost" aria-label="Copy" title="Copy" onClick={() => void copyAnswer(result.modelAnswer)}>
                  <Copy size={16} />
                </Button>
              </div>
              <ModelAnswer markdown={result.modelAnswer} category="behavioral" />
            </section>
          )}
        </>
      )}
    </div>
  );
}
