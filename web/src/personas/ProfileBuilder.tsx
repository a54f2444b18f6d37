import { Sparkles } from 'lucide-react';
import { useId, useState, type ReactNode } from 'react';
import { Button, Dialog } from '../ui';
import { polishProfile } from './polishProfile';
import {
  addGoal,
  compileProfile,
  getStructuredProfile,
  GOAL_SUGGESTIONS,
  hasProfileContent,
  setStructuredProfile,
  STYLE_OPTIONS,
  toggleStyle,
  type StructuredProfile,
} from './profile';
import styles from './personas.module.css';

type TextField = Exclude<keyof StructuredProfile, 'stylePrefs'>;

interface FieldSpec {
  field: TextField;
  label: string;
  hint: string;
  multiline?: boolean;
}

interface StepSpec {
  id: 'basics' | 'work' | 'goals' | 'expertise' | 'style' | 'review';
  title: string;
  subtitle: string;
  fields: FieldSpec[];
}

const STEPS: StepSpec[] = [
  {
    id: 'basics',
    title: 'The basics',
    subtitle: "So the assistant knows who it's helping.",
    fields: [
      { field: 'name', label: 'What should the assistant call you?', hint: 'Your first name is enough.' },
      { field: 'role', label: 'Your role or title', hint: 'Helps it frame answers for your job.' },
      { field: 'company', label: 'Company, team, or school', hint: 'Optional, adds useful context.' },
    ],
  },
  {
    id: 'work',
    title: 'What you do',
    subtitle: 'Your work, and the product or company behind it.',
    fields: [
      {
        field: 'work',
        label: 'What do you do day-to-day, and what are you working on right now?',
        hint: 'A couple of sentences. Mention current projects, customers, or challenges.',
        multiline: true,
      },
      {
        field: 'product',
        label: 'Your product / company in a nutshell',
        hint: 'Real facts the assistant should ground answers in — what it does, key numbers, customers, competitors. This stops it inventing details when a question comes up live.',
        multiline: true,
      },
    ],
  },
  {
    id: 'goals',
    title: 'What you want from it',
    subtitle: 'How the assistant can be most useful to you.',
    fields: [
      {
        field: 'goals',
        label: 'How do you want the assistant to help you?',
        hint: 'What would make it genuinely useful in your moment-to-moment work?',
        multiline: true,
      },
    ],
  },
  {
    id: 'expertise',
    title: 'Your background',
    subtitle: "Where you're an expert vs. where you want help.",
    fields: [
      {
        field: 'expertise',
        label: "What's your background and areas of expertise?",
        hint: "Where you're strong, and where you'd like more help. This calibrates how deep answers go.",
        multiline: true,
      },
    ],
  },
  {
    id: 'style',
    title: 'How you like answers',
    subtitle: 'Tune the tone and format to match you.',
    fields: [
      {
        field: 'extra',
        label: 'Anything else it should always know?',
        hint: "Dos and don'ts, sensitive topics, names it should recognize, etc.",
        multiline: true,
      },
    ],
  },
  { id: 'review', title: 'Review & save', subtitle: "Here's what the assistant will remember about you.", fields: [] },
];

export interface ProfileBuilderProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onSaved: (text: string) => void;
}

// The guided profile dialog: six steps of questions, then the compiled text to review.
export function ProfileBuilder({ open, onOpenChange, onSaved }: ProfileBuilderProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange} title="Build your profile" description="A few questions, then a profile the assistant keeps in mind.">
      {/* Remounted for every opening: it reloads the stored answers and starts at step 1. */}
      {open && <Builder onClose={() => onOpenChange(false)} onSaved={onSaved} />}
    </Dialog>
  );
}

function Field({ spec, value, onChange }: { spec: FieldSpec; value: string; onChange: (v: string) => void }) {
  const id = useId();
  return (
    <div className={styles.field}>
      <label htmlFor={id} className={styles.label}>
        {spec.label}
      </label>
      {spec.multiline ? (
        <textarea id={id} className={styles.textarea} rows={3} value={value} onChange={(e) => onChange(e.target.value)} aria-describedby={`${id}-hint`} />
      ) : (
        <input id={id} className={styles.input} value={value} onChange={(e) => onChange(e.target.value)} aria-describedby={`${id}-hint`} />
      )}
      <p id={`${id}-hint`} className={styles.hint}>
        {spec.hint}
      </p>
    </div>
  );
}

function Builder({ onClose, onSaved }: { onClose: () => void; onSaved: (text: string) => void }) {
  const [profile, setProfile] = useState<StructuredProfile>(getStructuredProfile);
  const [step, setStep] = useState(0);
  const [edited, setEdited] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [polishing, setPolishing] = useState(false);
  const reviewId = useId();
  const stylesId = useId();

  const spec = STEPS[step]!;
  const compiled = compileProfile(profile);
  const review = edited ?? compiled;
  const last = step === STEPS.length - 1;
  const canSave = hasProfileContent(profile) || review.trim() !== '';

  const set = (field: TextField, value: string) => setProfile((p) => ({ ...p, [field]: value }));

  const save = async () => {
    await setStructuredProfile(profile);
    onSaved(edited !== null && edited.trim() ? edited.trim() : compiled);
    onClose();
  };

  const polish = async () => {
    setError(null);
    setPolishing(true);
    const result = await polishProfile(review);
    setPolishing(false);
    if (result.ok) setEdited(result.text);
    else setError(result.error);
  };

  let extra: ReactNode = null;
  if (spec.id === 'goals') {
    extra = (
      <div className={styles.chips}>
        {GOAL_SUGGESTIONS.map((g) => (
          <Button key={g} size="sm" onClick={() => setProfile((p) => ({ ...p, goals: addGoal(p.goals, g) }))}>
            + {g}
          </Button>
        ))}
      </div>
    );
  } else if (spec.id === 'style') {
    extra = (
      <div className={styles.field}>
        <span id={stylesId} className={styles.label}>
          Pick how you like answers
        </span>
        <div className={styles.chips} role="group" aria-labelledby={stylesId}>
          {STYLE_OPTIONS.map((s) => {
            const on = profile.stylePrefs.includes(s);
            return (
              <Button
                key={s}
                size="sm"
                variant={on ? 'primary' : 'default'}
                aria-pressed={on}
                onClick={() => setProfile((p) => ({ ...p, stylePrefs: toggleStyle(p.stylePrefs, s) }))}
              >
                {s}
              </Button>
            );
          })}
        </div>
        <p className={styles.hint}>Choose any that fit; this shapes tone and format.</p>
      </div>
    );
  }

  return (
    <div className={styles.form} data-testid="profile-builder" data-step={spec.id}>
      <div className={styles.progress} role="progressbar" aria-valuemin={1} aria-valuemax={STEPS.length} aria-valuenow={step + 1}>
        <div className={styles.progressFill} style={{ width: `${((step + 1) / STEPS.length) * 100}%` }} />
      </div>
      <div>
        <h3 className={styles.popoverTitle}>{spec.title}</h3>
        <p className={styles.muted}>{spec.subtitle}</p>
      </div>
      {spec.id === 'style' && extra}
      {spec.fields.map((f) => (
        <Field key={f.field} spec={f} value={profile[f.field]} onChange={(v) => set(f.field, v)} />
      ))}
      {spec.id === 'goals' && extra}
      {spec.id === 'review' && (
        <div className={styles.field}>
          <div className={styles.labelRow}>
            <label htmlFor={reviewId} className={styles.label}>
              Your profile
            </label>
            {edited !== null && (
              <Button size="sm" variant="ghost" onClick={() => setEdited(null)}>
                Reset to my answers
              </Button>
            )}
          </div>
          <textarea id={reviewId} className={styles.textarea} rows={8} value={review} onChange={(e) => setEdited(e.target.value)} />
          <p className={styles.hint}>This is injected into every response as background about you. Edit freely.</p>
          {error && (
            <p className={styles.error} role="alert">
              {error}
            </p>
          )}
          <div>
            <Button size="sm" disabled={polishing || !compiled.trim()} onClick={() => void polish()}>
              <Sparkles size={14} aria-hidden />
              {polishing ? 'Polishing…' : 'Improve with AI'}
            </Button>
          </div>
        </div>
      )}
      <div className={styles.actions}>
        {step === 0 ? <Button onClick={onClose}>Cancel</Button> : <Button onClick={() => setStep(step - 1)}>Back</Button>}
        {!last && (
          <Button variant="ghost" onClick={() => setStep(STEPS.length - 1)}>
            Skip to review
          </Button>
        )}
        {last ? (
          <Button variant="primary" disabled={!canSave} onClick={() => void save()}>
            Save profile
          </Button>
        ) : (
          <Button variant="primary" onClick={() => setStep(step + 1)}>
            Next
          </Button>
        )}
      </div>
    </div>
  );
}
