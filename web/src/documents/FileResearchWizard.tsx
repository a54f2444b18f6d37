// The research walkthrough: who the briefing is about, what the user knows, pasted material and
// links, then a review; starting runs the job in the background.
import { useEffect, useId, useState, type ReactNode } from 'react';
import { Button, Dialog, toast } from '../ui';
import styles from './files.module.css';
import {
  RELATIONSHIP_CHOICES,
  STAGE_CHOICES,
  SUBJECT_LABELS,
  isLinkedInUrl,
  researchName,
  researchSufficiency,
  runFileResearchInBackground,
  type ResearchInput,
  type ResearchSubject,
} from './research';
import { webSearchStatus, type WebSearchStatus } from './web';

type Step = 'who' | 'details' | 'paste' | 'links' | 'review';
const STEPS: Step[] = ['who', 'details', 'paste', 'links', 'review'];

const STEP_TEXT: Record<Step, { title: string; subtitle: string }> = {
  who: { title: 'Who is this about?', subtitle: "We'll tailor research for interviews & live conversations." },
  details: { title: 'Details that drive research', subtitle: 'Name, company, and role power the web crawl. Be specific.' },
  paste: { title: 'Paste source material', subtitle: "LinkedIn can't be crawled. Paste profiles, JDs, or notes here." },
  links: { title: 'Add up to 4 links', subtitle: "Job posts, company pages, bios, portfolios. We'll fetch them." },
  review: { title: 'Start in the background', subtitle: "We'll search, crawl, and build a briefing for interviews." },
};

const SUBJECTS: Array<{ id: ResearchSubject; title: string; text: string }> = [
  { id: 'myself', title: 'Myself', text: 'Your background + target role, for answering as you' },
  { id: 'person', title: "Someone I'm talking to", text: 'Interviewer, hiring manager, recruiter, or customer' },
  { id: 'interview', title: 'Interview / company prep', text: 'Company, role, process, and likely questions' },
  { id: 'other', title: 'Something else', text: 'Any topic you want grounded for conversations' },
];

const NAME_LABELS: Record<ResearchSubject, string> = {
  myself: 'Your name',
  person: 'Their full name',
  interview: 'Label for this prep',
  other: 'Topic or label',
};

const PASTE: Record<ResearchSubject, { title: string; explanation: string; label: string }> = {
  myself: {
    title: 'Paste your LinkedIn / resume',
    explanation: 'Your experience in your own words: the copilot answers as you, from this.',
    label: 'Resume or LinkedIn text',
  },
  person: {
    title: 'Paste their LinkedIn / bio',
    explanation: 'Their profile, bio or anything you were sent about them.',
    label: 'Profile or bio text',
  },
  interview: {
    title: 'Paste the job description',
    explanation: 'The job post and any notes from the recruiter.',
    label: 'Job description',
  },
  other: {
    title: 'Paste source material',
    explanation: 'Notes, articles or anything the briefing should build on.',
    label: 'Source material',
  },
};

type Field = 'role' | 'company' | 'seniority' | 'experience' | 'strengths' | 'goal' | 'notes' | 'relationship' | 'stage';
type FieldSpec = { field: Field; label: string; hint?: string; long?: boolean; choices?: string[]; toggle?: boolean };

const DETAILS: Record<ResearchSubject, FieldSpec[]> = {
  myself: [
    { field: 'role', label: 'Target role' },
    { field: 'seniority', label: 'Seniority' },
    { field: 'company', label: 'Target company' },
    { field: 'experience', label: 'Experience highlight', long: true },
    { field: 'strengths', label: 'Strengths & stack', long: true },
    { field: 'goal', label: 'What should the assistant help with?', long: true },
  ],
  person: [
    { field: 'role', label: 'Their role / title' },
    { field: 'company', label: 'Their company', hint: 'Required for useful company + person search.' },
    { field: 'relationship', label: 'Who are they to you?', choices: RELATIONSHIP_CHOICES },
    { field: 'goal', label: 'What is this conversation for?', long: true },
    { field: 'notes', label: 'Anything else you already know?', long: true },
  ],
  interview: [
    { field: 'company', label: 'Company' },
    { field: 'role', label: "Role you're interviewing for" },
    { field: 'seniority', label: 'Seniority' },
    { field: 'stage', label: 'Interview stage / focus', choices: STAGE_CHOICES, toggle: true },
    { field: 'goal', label: 'What do you need from this briefing?', long: true },
    { field: 'notes', label: 'Extra notes', long: true },
  ],
  other: [
    { field: 'role', label: 'Role or context' },
    { field: 'company', label: 'Company or org' },
    { field: 'goal', label: 'What should the assistant use this for?', long: true },
    { field: 'notes', label: 'What you already know', long: true },
  ],
};

type Form = Omit<ResearchInput, 'urls'> & { urls: [string, string, string, string] };

const emptyForm = (): Form => ({ subject: 'interview', name: '', urls: ['', '', '', ''] });

function TextField({ label, value, onChange, long, hint }: { label: string; value: string; onChange: (v: string) => void; long?: boolean; hint?: ReactNode }) {
  const id = useId();
  return (
    <div className={styles.field}>
      <label htmlFor={id} className={styles.label}>
        {label}
      </label>
      {long ? (
        <textarea id={id} className={styles.textarea} value={value} onChange={(e) => onChange(e.target.value)} />
      ) : (
        <input id={id} className={styles.input} value={value} onChange={(e) => onChange(e.target.value)} />
      )}
      {hint && <p className={styles.hint}>{hint}</p>}
    </div>
  );
}

// The input as the job takes it: blank optional fields left out, the name filled in.
export function researchInputOf(form: Form): ResearchInput {
  const input: ResearchInput = { subject: form.subject, name: form.name, urls: form.urls.map((u) => u.trim()).filter(Boolean) };
  for (const key of ['role', 'company', 'relationship', 'stage', 'seniority', 'experience', 'strengths', 'goal', 'notes', 'pastedText'] as const) {
    const v = (form[key] ?? '').trim();
    if (v) input[key] = v;
  }
  input.name = researchName(input);
  return input;
}

interface WizardProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onQueued?: () => void;
}

// Each opening starts afresh: the walkthrough is mounted only while open.
export function FileResearchWizard(props: WizardProps) {
  return props.open ? <Walkthrough {...props} /> : null;
}

function Walkthrough({ open, onOpenChange, onQueued }: WizardProps) {
  const [step, setStep] = useState(0);
  const [form, setForm] = useState<Form>(emptyForm);
  // Whether research can search the web at all (asked at each opening; unknown until answered).
  const [search, setSearch] = useState<WebSearchStatus | null>(null);
  useEffect(() => {
    let live = true;
    void webSearchStatus().then((status) => live && setSearch(status));
    return () => {
      live = false;
    };
  }, []);
  const searchOff = search?.available === false ? search.reason : null;

  const set = (patch: Partial<Form>) => setForm((f) => ({ ...f, ...patch }));
  const current = STEPS[step]!;
  const subject = form.subject;
  const sufficiency = researchSufficiency({ ...form, urls: form.urls });
  const linkedIn = form.urls.some((u) => u.trim() !== '' && isLinkedInUrl(u));

  const start = () => {
    void runFileResearchInBackground({ input: researchInputOf(form) });
    onOpenChange(false);
    toast('Research started', { description: "Running in the background. When it's done we'll open the briefing so you can review it.", variant: 'info' });
    onQueued?.();
  };

  const facts = [form.role, form.seniority, form.company, form.relationship, form.stage].map((v) => (v ?? '').trim()).filter(Boolean);
  const pasted = (form.pastedText ?? '').trim().length;
  const links = form.urls.filter((u) => u.trim() !== '').length;

  return (
    <Dialog
      wide
      open={open}
      onOpenChange={onOpenChange}
      title={STEP_TEXT[current].title}
      description={STEP_TEXT[current].subtitle}
      actions={
        <>
          <Button disabled={step === 0} onClick={() => setStep(step - 1)}>
            Back
          </Button>
          {current === 'review' ? (
            <Button variant="primary" disabled={!sufficiency.ok} onClick={start}>
              Start research
            </Button>
          ) : (
            <Button variant="primary" onClick={() => setStep(step + 1)}>
              Next
            </Button>
          )}
        </>
      }
    >
      <div data-testid="research-wizard" data-step={current}>
        <div className={styles.progress} role="progressbar" aria-valuemin={1} aria-valuemax={STEPS.length} aria-valuenow={step + 1}>
          <div className={styles.progressFill} style={{ width: `${((step + 1) / STEPS.length) * 100}%` }} />
        </div>
        {current === 'who' && (
          <div className={styles.form}>
            <div className={styles.choices}>
              {SUBJECTS.map((s) => (
                <button key={s.id} type="button" className={styles.choice} aria-pressed={subject === s.id} data-subject={s.id} onClick={() => set({ subject: s.id })}>
                  <strong>{s.title}</strong>
                  <span className={styles.hint}>{s.text}</span>
                </button>
              ))}
            </div>
            <TextField label={NAME_LABELS[subject]} value={form.name} onChange={(name) => set({ name })} hint="Used in Files and to search the web when helpful." />
          </div>
        )}
        {current === 'details' && (
          <div className={styles.form}>
            {DETAILS[subject].map((spec) =>
              spec.choices ? (
                <div key={spec.field} className={styles.field}>
                  <span className={styles.label}>{spec.label}</span>
                  <div className={styles.chips}>
                    {spec.choices.map((choice) => (
                      <button
                        key={choice}
                        type="button"
                        className={styles.chip}
                        aria-pressed={form[spec.field] === choice}
                        onClick={() => set({ [spec.field]: spec.toggle && form[spec.field] === choice ? '' : choice })}
                      >
                        {choice}
                      </button>
                    ))}
                  </div>
                </div>
              ) : (
                <TextField
                  key={spec.field}
                  label={spec.label}
                  long={spec.long}
                  hint={spec.hint}
                  value={form[spec.field] ?? ''}
                  onChange={(v) => set({ [spec.field]: v })}
                />
              ),
            )}
          </div>
        )}
        {current === 'paste' && (
          <div className={styles.form}>
            <div className={styles.stepHead}>
              <h3>{PASTE[subject].title}</h3>
              <p className={styles.hint}>{PASTE[subject].explanation}</p>
            </div>
            <TextField label={PASTE[subject].label} long value={form.pastedText ?? ''} onChange={(pastedText) => set({ pastedText })} />
          </div>
        )}
        {current === 'links' && (
          <div className={styles.form}>
            {form.urls.map((url, i) => (
              <TextField
                key={i}
                label={`Link ${i + 1}`}
                value={url}
                hint={url.trim() !== '' && isLinkedInUrl(url) ? "LinkedIn won't be fetched. Paste the text instead." : undefined}
                onChange={(v) => {
                  const urls = [...form.urls] as Form['urls'];
                  urls[i] = v;
                  set({ urls });
                }}
              />
            ))}
          </div>
        )}
        {current === 'review' && (
          <div className={styles.form} data-testid="research-review">
            <ul className={styles.summary}>
              <li>{`About · ${SUBJECT_LABELS[subject]} · ${researchName({ ...form, urls: [] })}`}</li>
              <li>{facts.length > 0 ? facts.join(' · ') : 'No role/company yet'}</li>
              {(form.goal ?? '').trim() && <li>{`Use for · ${(form.goal ?? '').trim()}`}</li>}
              <li>{pasted > 0 ? `Pasted · ~${pasted} chars` : 'No paste'}</li>
              <li>{`Links · ${links}`}</li>
              {searchOff === null ? (
                <li>Web search for interview-useful sources</li>
              ) : (
                <li className={styles.off} aria-disabled="true" data-testid="research-web-search">
                  {`Web search is off: ${searchOff}.`}
                </li>
              )}
            </ul>
            {linkedIn && <p className={styles.warning}>LinkedIn links above will be ignored when research starts.</p>}
            <p className={sufficiency.ok ? styles.muted : styles.warning}>
              {!sufficiency.ok
                ? sufficiency.message
                : searchOff === null
                  ? "We'll crawl your links, run targeted web search (company, process, questions / person background), then write a briefing for chats and interviews. You can leave this page; you'll get a notification when it's ready."
                  : "We'll crawl your links, then write a briefing for chats and interviews from them and what you gave us. You can leave this page; you'll get a notification when it's ready."}
            </p>
          </div>
        )}
      </div>
    </Dialog>
  );
}
