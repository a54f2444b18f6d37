// Creating an interview: from a job posting (researched in the background), from a short
// description, through a guided conversation, or by hand; every way but the first ends in the
// editor seeded with the draft.
import { FileSearch, MessagesSquare, PenLine, Sparkles } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../bridge';
import { AlertBanner, Button, toast } from '../../ui';
import styles from '../base/practice.module.css';
import type { InterviewTemplate } from '../templates/templates';
import { continueGuidedInterviewDraft, generateInterviewDraftFromDescription, type GuidedTurn } from './drafting';
import { runInterviewCurationInBackground } from './curation';
import type { ResearchTools } from './jobPosting';
import { TemplateEditor } from './TemplateEditor';

export const DESCRIBE_REQUIRED = 'Describe the practice you want to create.';
export const JOB_INPUT_REQUIRED = 'Add a job posting URL, paste the description, or a company + role.';
export const SENIORITY_CHOICES = ['Intern', 'Junior', 'Mid-level', 'Senior', 'Staff / Principal', 'Manager', 'Director'];
export const STAGE_CHOICES = ['Recruiter screen', 'Technical / coding', 'System design', 'Behavioral', 'Hiring manager', 'Full loop'];
export const QUESTION_COUNT_CHOICES = [5, 8, 10, 12];

type Step = 'choose' | 'describe' | 'guided' | 'job_posting' | 'manual' | 'review';

function isSendKey(e: React.KeyboardEvent): boolean {
  return e.key === 'Enter' && (e.metaKey || e.ctrlKey);
}

function Describe({ onDraft }: { onDraft: (draft: InterviewTemplate) => void }) {
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const go = async () => {
    if (!text.trim()) return setError(DESCRIBE_REQUIRED);
    setBusy(true);
    setError('');
    try {
      onDraft(await generateInterviewDraftFromDescription({ description: text }));
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className={styles.stack}>
      <label className={styles.field}>
        <span>What do you want to practise?</span>
        <textarea className={styles.textarea} value={text} onChange={(e) => setText(e.target.value)} onKeyDown={(e) => isSendKey(e) && void go()} />
      </label>
      {error && (
        <p className={styles.error} role="alert">
          {error}
        </p>
      )}
      {busy && <AlertBanner variant="loading" title="Drafting your practice…" />}
      <div>
        <Button variant="primary" disabled={busy} onClick={() => void go()}>
          Create draft
        </Button>
      </div>
    </div>
  );
}

function Guided({ onDraft }: { onDraft: (draft: InterviewTemplate) => void }) {
  const [history, setHistory] = useState<GuidedTurn[]>([]);
  const [answer, setAnswer] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const started = useRef(false);
  const step = async (next: GuidedTurn[]) => {
    setBusy(true);
    setError('');
    try {
      const result = await continueGuidedInterviewDraft({ history: next });
      if (result.kind === 'draft') onDraft(result.draft);
      else setHistory([...next, { role: 'assistant', content: result.question }]);
    } catch (reason) {
      setHistory(next);
      setError(errorText(reason));
    } finally {
      setBusy(false);
    }
  };
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void step([]);
  }, []); // eslint-disable-line react-hooks/exhaustive-deps
  const send = () => {
    if (!answer.trim() || busy) return;
    const next: GuidedTurn[] = [...history, { role: 'user', content: answer.trim() }];
    setAnswer('');
    setHistory(next);
    void step(next);
  };
  const asked = history.filter((t) => t.role === 'assistant').length;
  return (
    <div className={styles.stack}>
      <div className={styles.chat}>
        {history.map((t, i) => (
          <div key={i} className={styles.bubble} data-role={t.role}>
            <strong>{t.role === 'assistant' ? 'AI coach' : 'You'}</strong>
            <div>{t.content}</div>
          </div>
        ))}
      </div>
      {busy && <AlertBanner variant="loading" title="Thinking…" />}
      {error && (
        <p className={styles.error} role="alert">
          {error}
        </p>
      )}
      <span className={styles.hint}>Step {Math.max(1, asked)}</span>
      <textarea
        className={styles.textarea}
        aria-label="Your answer"
        value={answer}
        onChange={(e) => setAnswer(e.target.value)}
        onKeyDown={(e) => isSendKey(e) && send()}
      />
      <div className={styles.row}>
        <Button variant="primary" disabled={busy || !answer.trim()} onClick={send}>
          Send
        </Button>
        {error && history.length === 0 && <Button onClick={() => void step([])}>Retry</Button>}
      </div>
    </div>
  );
}

function JobPosting({ onStarted, tools }: { onStarted: () => void; tools?: ResearchTools }) {
  const [form, setForm] = useState({
    jobUrl: '',
    companyName: '',
    roleHint: '',
    seniority: '',
    stageFocus: '',
    questionCount: 8,
    jobDescription: '',
    companyProfile: '',
  });
  const [error, setError] = useState('');
  const set = (patch: Partial<typeof form>) => setForm({ ...form, ...patch });
  const start = () => {
    if (!form.jobUrl.trim() && !form.jobDescription.trim() && !form.companyName.trim()) return setError(JOB_INPUT_REQUIRED);
    void runInterviewCurationInBackground({ input: form, tools });
    toast('Researching in the background', { variant: 'info' });
    onStarted();
  };
  const text = (key: 'jobUrl' | 'companyName' | 'roleHint', label: string) => (
    <label className={styles.field}>
      <span>{label}</span>
      <input className={styles.input} value={form[key]} onChange={(e) => set({ [key]: e.target.value })} />
    </label>
  );
  return (
    <div className={styles.stack}>
      {text('jobUrl', 'Job posting URL')}
      <div className={styles.columns}>
        {text('companyName', 'Company name')}
        {text('roleHint', 'Role')}
      </div>
      <div className={styles.columns}>
        <label className={styles.field}>
          <span>Seniority</span>
          <select className={styles.select} value={form.seniority} onChange={(e) => set({ seniority: e.target.value })}>
            <option value="">Any</option>
            {SENIORITY_CHOICES.map((s) => (
              <option key={s}>{s}</option>
            ))}
          </select>
        </label>
        <label className={styles.field}>
          <span>Stage or focus</span>
          <select className={styles.select} value={form.stageFocus} onChange={(e) => set({ stageFocus: e.target.value })}>
            <option value="">Any</option>
            {STAGE_CHOICES.map((s) => (
              <option key={s}>{s}</option>
            ))}
          </select>
        </label>
      </div>
      <label className={styles.field}>
        <span>Number of questions</span>
        <select className={styles.select} value={form.questionCount} onChange={(e) => set({ questionCount: Number(e.target.value) })}>
          {QUESTION_COUNT_CHOICES.map((n) => (
            <option key={n} value={n}>
              {n}
            </option>
          ))}
        </select>
      </label>
      <label className={styles.field}>
        <span>Job description</span>
        <textarea className={styles.textarea} value={form.jobDescription} onChange={(e) => set({ jobDescription: e.target.value })} />
      </label>
      <label className={styles.field}>
        <span>Company profile</span>
        <textarea className={styles.textarea} value={form.companyProfile} onChange={(e) => set({ companyProfile: e.target.value })} />
      </label>
      {error && (
        <p className={styles.error} role="alert">
          {error}
        </p>
      )}
      <div>
        <Button variant="primary" onClick={start}>
          Start research
        </Button>
      </div>
    </div>
  );
}

const CHOICES: Array<{ step: Step; label: string; description: string; Icon: typeof FileSearch }> = [
  { step: 'job_posting', label: 'From job posting', description: 'Research the company and its interviews in the background.', Icon: FileSearch },
  { step: 'describe', label: 'Describe it', description: 'A sentence or two; AI drafts the interview.', Icon: Sparkles },
  { step: 'guided', label: 'Guided by AI', description: 'Answer a few questions from an AI coach.', Icon: MessagesSquare },
  { step: 'manual', label: 'Do it yourself', description: 'Fill in every field yourself.', Icon: PenLine },
];

export function CreateInterviewFlow({
  onCancel,
  onSaved,
  researchTools,
}: {
  onCancel: () => void;
  onSaved: (template: InterviewTemplate) => void;
  researchTools?: ResearchTools;
}) {
  const [step, setStep] = useState<Step>('choose');
  const [draft, setDraft] = useState<InterviewTemplate | null>(null);
  const review = (d: InterviewTemplate) => {
    setDraft(d);
    setStep('review');
  };
  if (step === 'review' && draft) return <TemplateEditor seed={draft} onCancel={() => setStep('choose')} onSaved={onSaved} researchTools={researchTools} />;
  if (step === 'manual') return <TemplateEditor onCancel={() => setStep('choose')} onSaved={onSaved} researchTools={researchTools} />;
  return (
    <section className={styles.stack} aria-label="Create an interview">
      <div className={styles.spread}>
        <h2>Create an interview</h2>
        <Button variant="ghost" onClick={step === 'choose' ? onCancel : () => setStep('choose')}>
          {step === 'choose' ? 'Cancel' : 'Back'}
        </Button>
      </div>
      {step === 'choose' && (
        <div className={styles.grid}>
          {CHOICES.map(({ step: s, label, description, Icon }) => (
            <button key={s} type="button" className={`${styles.card} ${styles.createCard}`} onClick={() => setStep(s)}>
              <Icon size={24} aria-hidden />
              <strong>{label}</strong>
              <span className={styles.hint}>{description}</span>
            </button>
          ))}
        </div>
      )}
      {step === 'describe' && <Describe onDraft={review} />}
      {step === 'guided' && <Guided onDraft={review} />}
      {step === 'job_posting' && <JobPosting onStarted={onCancel} tools={researchTools} />}
    </section>
  );
}
