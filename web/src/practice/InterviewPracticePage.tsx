// The "Interview Practice" page: choosing what to practise (own and built-in interviews, the
// question bank by company and by role), the running session, and the saved results.
import { CircleHelp, LogOut } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useLocation } from 'react-router';
import { Button, Empty, PageLayout, preloadMarkdown } from '../ui';
import { CompanyBank } from './bank/CompanyBank';
import { RoleBank } from './bank/RoleBank';
import styles from './practice.module.css';
import { AssessmentReport } from './session/AssessmentReport';
import { PracticeSession } from './session/PracticeSession';
import { templateForResult } from './session/practiceAgain';
import { deleteInterviewResult, getInterviewResult } from './session/results';
import { ResultsScreen } from './session/ResultsScreen';
import type { InterviewResult } from './session/types';
import { openPracticeIntro } from './setup/introStore';
import { PracticeIntro } from './setup/PracticeIntro';
import { SetupScreen } from './setup/SetupScreen';
import { cancelSpeech } from './speech/player';
import type { InterviewTemplate } from './templates/templates';
import { usePracticeRevision } from './usePracticeRevision';

export const PRACTICE_TABS = [
  { id: 'practice', label: 'Practice' },
  { id: 'loop', label: 'Full loop' },
  { id: 'company', label: 'By company' },
  { id: 'role', label: 'By role' },
  { id: 'results', label: 'Results' },
] as const;

type Tab = (typeof PRACTICE_TABS)[number]['id'];

type View = { kind: 'tabs' } | { kind: 'session'; template: InterviewTemplate; run: number } | { kind: 'report'; result: InterviewResult };

function initialView(state: unknown): { view: View; tab: Tab } {
  const id = (state as { resultId?: unknown } | null)?.resultId;
  if (typeof id !== 'string') return { view: { kind: 'tabs' }, tab: 'practice' };
  const result = getInterviewResult(id);
  return result ? { view: { kind: 'report', result }, tab: 'results' } : { view: { kind: 'tabs' }, tab: 'results' };
}

function isCodingResult(result: InterviewResult): boolean {
  return result.turns.some((t) => t.coding || t.design);
}

export function InterviewPracticePage() {
  const location = useLocation();
  const [start] = useState(() => initialView(location.state));
  const [view, setView] = useState<View>(start.view);
  const [tab, setTab] = useState<Tab>(start.tab);
  const [revision] = usePracticeRevision(view.kind === 'session' && view.template.id.startsWith('loop'));
  // Reports, model answers and bank questions render as Markdown.
  useEffect(() => void preloadMarkdown(), []);

  const practise = (template: InterviewTemplate) => setView({ kind: 'session', template, run: Date.now() });
  const back = (to: Tab) => {
    cancelSpeech();
    setTab(to);
    setView({ kind: 'tabs' });
  };

  if (view.kind === 'session') {
    return (
      <PageLayout
        title="Interview Practice"
        right={
          <Button onClick={() => back(tab)}>
            <LogOut size={16} /> Exit
          </Button>
        }
      >
        <PracticeSession
          key={view.run}
          template={view.template}
          onExit={() => back(tab)}
          onRestart={() => setView({ kind: 'session', template: view.template, run: Date.now() })}
        />
      </PageLayout>
    );
  }

  if (view.kind === 'report') {
    const { result } = view;
    return (
      <PageLayout title="Interview Practice">
        <AssessmentReport
          assessment={result.assessment}
          templateTitle={result.templateTitle}
          coding={isCodingResult(result)}
          onPracticeAgain={() => practise(templateForResult(result))}
          onBackToSetup={() => back('practice')}
          onDelete={() => {
            deleteInterviewResult(result.id);
            back('results');
          }}
        />
      </PageLayout>
    );
  }

  return (
    <PageLayout
      title="Interview Practice"
      right={
        tab === 'practice' && (
          <Button variant="ghost" title="Show how Tavelin works" onClick={openPracticeIntro}>
            <CircleHelp size={16} /> How it works
          </Button>
        )
      }
    >
      <div className={styles.page}>
        <div className={styles.tabs} role="tablist" aria-label="Interview practice">
          {PRACTICE_TABS.map((t) => (
            <button key={t.id} type="button" role="tab" className={styles.tab} aria-selected={tab === t.id} onClick={() => setTab(t.id)}>
              {t.label}
            </button>
          ))}
        </div>
        {tab === 'practice' && (
          <>
            <PracticeIntro />
            <SetupScreen onStart={practise} revision={revision} />
          </>
        )}
        {tab === 'loop' && <Empty title="Full loop" description="This page is not built yet." />}
        {tab === 'company' && <CompanyBank onStart={practise} />}
        {tab === 'role' && <RoleBank onStart={practise} />}
        {tab === 'results' && <ResultsScreen revision={revision} onView={(result) => setView({ kind: 'report', result })} />}
      </div>
    </PageLayout>
  );
}
