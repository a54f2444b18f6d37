import { Check, ChevronDown, Ear, FileText, GraduationCap, Shield, ShieldCheck, Monitor } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { privacyTexts, useApp } from '../app';
import { DRAG_REGION_ATTRIBUTE, getPlatform } from '../bridge';
import { STORAGE_KEYS } from '../data';
import { Button } from '../ui';
import { Illustration } from './Illustration';
import { finishOnboarding } from './onboarding';
import { ProfileBuilder } from './ProfileBuilder';
import { getUserProfile, setUserProfile } from './profile';
import { Slides } from './Slides';
import styles from './onboarding.module.css';
import { TemplateIcon } from './TemplateIcon';
import { DEFAULT_PERSONA_ID, SAMPLE_SYSTEM_PROMPTS } from './templates';
import { ONBOARDING_SLIDES } from './tours';
import { useSyncedKeys } from './useSyncedKeys';

type Step = 'welcome' | 'profile' | 'persona' | 'privacy' | 'tour';
const STEPS: Step[] = ['welcome', 'profile', 'persona', 'privacy', 'tour'];

// The first run after sign-in: welcome, profile, persona, privacy and a short tour. The
// dashboard shows it in place of its pages until it is finished.
export function OnboardingFlow() {
  const [step, setStep] = useState<Step>('welcome');
  const [templateId, setTemplateId] = useState<string | null>(null);
  const [finishing, setFinishing] = useState(false);

  const finish = async () => {
    if (finishing) return;
    setFinishing(true);
    await finishOnboarding(templateId);
    // The dashboard replaces this page once the flag is set; nothing more to do here.
  };

  const at = STEPS.indexOf(step);
  return (
    <div className={styles.page} data-testid="onboarding" data-step={step}>
      <div className={styles.dragStrip} {...{ [DRAG_REGION_ATTRIBUTE]: '' }} />
      <div className={styles.card}>
        <div className={styles.progress} aria-label={`Step ${at + 1} of ${STEPS.length}`}>
          {STEPS.map((s, i) => (
            <span key={s} className={styles.segment} data-done={i <= at || undefined} />
          ))}
        </div>
        {step === 'welcome' && <Welcome finishing={finishing} onStart={() => setStep('profile')} onSkip={() => void finish()} />}
        {step === 'profile' && <ProfileStep onBack={() => setStep('welcome')} onNext={() => setStep('persona')} />}
        {step === 'persona' && <PersonaStep chosen={templateId} onChoose={setTemplateId} onBack={() => setStep('profile')} onNext={() => setStep('privacy')} />}
        {step === 'privacy' && <PrivacyStep onBack={() => setStep('persona')} onNext={() => setStep('tour')} />}
        {step === 'tour' && <TourStep finishing={finishing} onBack={() => setStep('privacy')} onFinish={() => void finish()} />}
      </div>
    </div>
  );
}

function StepHead({ eyebrow, title, children }: { eyebrow?: string; title: ReactNode; children?: ReactNode }) {
  return (
    <header className={styles.head}>
      {eyebrow && <span className={styles.eyebrow}>{eyebrow}</span>}
      <h1 className={styles.title}>{title}</h1>
      {children}
    </header>
  );
}

function Actions({ children }: { children: ReactNode }) {
  return <div className={styles.actions}>{children}</div>;
}

function Welcome({ finishing, onStart, onSkip }: { finishing: boolean; onStart: () => void; onSkip: () => void }) {
  const points: Array<[ReactNode, string, string]> = [
    [<Ear key="i" size={18} aria-hidden />, 'Hears the question', 'live notes and talking points appear as you go'],
    [<FileText key="i" size={18} aria-hidden />, 'Grounded in you', 'pulls from your résumé, files, and profile'],
    [<GraduationCap key="i" size={18} aria-hidden />, 'Practice & game day', 'mock interviews with feedback, then live coaching for real'],
  ];
  return (
    <>
      <div className={styles.split}>
        <div>
          <StepHead
            eyebrow="Welcome · about a minute"
            title={
              <>
                Your AI interview
                <br />
                notetaker &amp; coach
              </>
            }
          />
          <ul className={styles.points}>
            {points.map(([icon, title, text]) => (
              <li key={title}>
                {icon}
                <span>
                  <strong>{title}</strong>: {text}
                </span>
              </li>
            ))}
          </ul>
        </div>
        <Illustration kind="overlay" />
      </div>
      <Actions>
        <Button variant="ghost" disabled={finishing} onClick={onSkip} data-action="skip-defaults">
          {finishing ? 'Setting up…' : 'Skip, use defaults'}
        </Button>
        <Button variant="primary" disabled={finishing} onClick={onStart}>
          {"Let's set you up"}
        </Button>
      </Actions>
    </>
  );
}

function ProfileStep({ onBack, onNext }: { onBack: () => void; onNext: () => void }) {
  const [text, setText] = useState(getUserProfile);
  const [building, setBuilding] = useState(false);
  useSyncedKeys([STORAGE_KEYS.USER_PROFILE], () => setText(getUserProfile()));
  const ready = text.trim() !== '';
  return (
    <>
      <StepHead eyebrow="Step 1 · about you" title="Tell it about you">
        {ready ? (
          <p className={styles.status} data-status="ready">
            <Check size={16} aria-hidden /> Profile ready
          </p>
        ) : (
          <p className={styles.status} data-status="recommended">
            <strong>Recommended first</strong>: a few guided questions about your role, your work and how you like answers, so every answer sounds like you.
          </p>
        )}
      </StepHead>
      {ready && <p className={styles.preview}>{text}</p>}
      <div>
        <Button onClick={() => setBuilding(true)}>{ready ? 'Edit my profile' : 'Build my profile with AI'}</Button>
      </div>
      <ProfileBuilder
        open={building}
        onOpenChange={setBuilding}
        onSaved={(profile) => {
          setText(profile);
          void setUserProfile(profile);
        }}
      />
      <Actions>
        <Button onClick={onBack}>Back</Button>
        <Button variant="ghost" onClick={onNext}>
          Skip
        </Button>
        <Button variant="primary" onClick={onNext}>
          Continue
        </Button>
      </Actions>
    </>
  );
}

function PersonaStep({ chosen, onChoose, onBack, onNext }: { chosen: string | null; onChoose: (id: string) => void; onBack: () => void; onNext: () => void }) {
  return (
    <>
      <StepHead eyebrow="Step 2 · how it helps" title="Pick how it should help">
        <p className={styles.muted}>Choose a persona. You can change or add more later under Personas.</p>
      </StepHead>
      <div className={styles.choices} role="radiogroup" aria-label="Persona">
        {SAMPLE_SYSTEM_PROMPTS.map((t) => {
          const on = t.id === chosen;
          return (
            <button key={t.id} type="button" role="radio" aria-checked={on} className={styles.choice} data-template={t.id} onClick={() => onChoose(t.id)}>
              <span className={styles.choiceHead}>
                <TemplateIcon name={t.icon} size={16} />
                <strong>{t.title}</strong>
                {t.id === DEFAULT_PERSONA_ID && !on && <span className={styles.badge}>Default</span>}
                {on && <Check size={16} aria-hidden className={styles.checked} />}
              </span>
              <span className={styles.muted}>{t.description}</span>
            </button>
          );
        })}
      </div>
      <Actions>
        <Button onClick={onBack}>Back</Button>
        <Button variant="primary" onClick={onNext}>
          Continue
        </Button>
      </Actions>
    </>
  );
}

function PrivacyStep({ onBack, onNext }: { onBack: () => void; onNext: () => void }) {
  const { customizable, togglePrivacyMode } = useApp();
  const hidden = customizable.privacyMode.isEnabled;
  const [explained, setExplained] = useState(false);
  const texts = privacyTexts(getPlatform());
  const choice = (on: boolean, icon: ReactNode, title: string, text: string, badge?: string) => (
    <button
      type="button"
      role="radio"
      aria-checked={hidden === on}
      className={styles.choice}
      data-privacy={on ? 'hidden' : 'visible'}
      onClick={() => void togglePrivacyMode(on)}
    >
      <span className={styles.choiceHead}>
        {icon}
        <strong>{title}</strong>
        {badge && <span className={styles.badge}>{badge}</span>}
        {hidden === on && <Check size={16} aria-hidden className={styles.checked} />}
      </span>
      <span className={styles.muted}>{text}</span>
    </button>
  );
  return (
    <>
      <StepHead eyebrow="Step 3 · privacy" title="Who else sees the window?">
        <p className={styles.muted}>{texts.stepIntro}</p>
      </StepHead>
      <div className={styles.pair} role="radiogroup" aria-label="Privacy">
        {choice(false, <Monitor size={16} aria-hidden />, 'Visible', texts.visibleText, 'Default')}
        {choice(true, <ShieldCheck size={16} aria-hidden />, texts.hiddenTitle, texts.hiddenText)}
      </div>
      <div className={styles.explain}>
        <button type="button" className={styles.explainToggle} aria-expanded={explained} onClick={() => setExplained(!explained)}>
          <Shield size={14} aria-hidden />
          What this means during a call
          <ChevronDown size={14} aria-hidden data-open={explained || undefined} />
        </button>
        {explained && (
          <div className={styles.explainBody}>
            <p>{texts.explainVisible}</p>
            <p>{texts.explainHidden}</p>
          </div>
        )}
      </div>
      <p className={styles.muted}>You can change this any time in the floating window or under Settings → Privacy Mode.</p>
      <Actions>
        <Button onClick={onBack}>Back</Button>
        <Button variant="primary" onClick={onNext}>
          Continue
        </Button>
      </Actions>
    </>
  );
}

function TourStep({ finishing, onBack, onFinish }: { finishing: boolean; onBack: () => void; onFinish: () => void }) {
  const [index, setIndex] = useState(0);
  const last = index === ONBOARDING_SLIDES.length - 1;
  return (
    <>
      <StepHead title="A peek inside" />
      <Slides slides={ONBOARDING_SLIDES} index={index} onIndex={setIndex} />
      <Actions>
        <Button onClick={() => (index === 0 ? onBack() : setIndex(index - 1))}>Back</Button>
        {last ? (
          <Button variant="primary" disabled={finishing} onClick={onFinish}>
            Get started
          </Button>
        ) : (
          <Button variant="primary" onClick={() => setIndex(index + 1)}>
            Next
          </Button>
        )}
      </Actions>
    </>
  );
}
