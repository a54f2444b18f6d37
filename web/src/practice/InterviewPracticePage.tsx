// The "Interview Practice" page: choosing what to practise (own and built-in interviews, the
// question bank by company and by role), the running session, and the saved results.
import { CircleHelp, LogOut } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useLocation } from 'react-router';
import { Button, PageLayout, preloadMarkdown } from '../ui';
import { CompanyBank } from './bank/CompanyBank';
import { RoleBank } from './bank/RoleBank';
import { LoopScreen } from './loops/LoopScreen';
import styles from './base/practice.module.css';
import { AssessmentReport } from './results/AssessmentReport';
import { PracticeSession } from './session/PracticeSession';
import { templateForResult } from './results/practiceAgain';
import { reportStyle } from './results/reportStyle';
import { deleteInterviewResult, getInterviewResult } from './results/results';
import { ResultsScreen } from './results/ResultsScreen';
import type { InterviewResult } from './results/types';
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

type View = { kind: 'tabs' } | { kind: 'session'; template: InterviewTemplate; run: number } | { kind: 'report'; result: InterviewResult; from: Tab };

function initialView(state: unknown): { view: View; tab: Tab } {
  const id = (state as { resultId?: unknown } | null)?.resultId;
  if (typeof id !== 'string') return { view: { kind: 'tabs' }, tab: 'practice' };
  const result = getInterviewResult(id);
  return result ? { view: { kind: 'report', result, from: 'results' }, tab: 'results' } : { view: { kind: 'tabs' }, tab: 'results' };
}

export function InterviewPracticePage() {
  const location = useLocation();
  const [start] = useState(() => initialView(location.state));
  const [view, setView] = useState<View>(start.view);
  const [tab, setTab] = useState<Tab>(start.tab);
  // A loop round is being sat: the tabs give way to it and synced changes wait until it ends.
  const [loopRunning, setLoopRunning] = useState(false);
  const [revision] = usePracticeRevision(loopRunning);
  const onLoopSession = useCallback((running: boolean) => setLoopRunning(running), []);
  // Reports, model answers and bank questions render as Markdown.
  useEffect(() => void preloadMarkdown(), []);
  const openLoopResult = (id: string) => {
    const result = getInterviewResult(id);
    if (result) setView({ kind: 'report', result, from: 'loop' });
  };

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
    const style = reportStyle(result.turns, result.questionCategories);
    return (
      <PageLayout title="Interview Practice">
        <AssessmentReport
          assessment={result.assessment}
          templateTitle={result.templateTitle}
          coding={style.graded}
          answerLayouts={style.layouts}
          onPracticeAgain={() => practise(templateForResult(result))}
          onBackToSetup={() => back(view.from === 'loop' ? 'loop' : 'practice')}
          onDelete={() => {
            deleteInterviewResult(result.id);
            back(view.from);
          }}
        />
      </PageLayout>
    );
  }

  return (
    <PageLayout
      title="Interview Practice"
      right={
        tab === 'practice' &&
        !loopRunning && (
          <Button variant="ghost" title="Show how Tavelin works" onClick={openPracticeIntro}>
            <CircleHelp size={16} /> How it works
          </Button>
        )
      }
    >
      <div className={styles.page}>
        {!loopRunning && (
          <div className={styles.tabs} role="tablist" aria-label="Interview practice">
            {PRACTICE_TABS.map((t) => (
              <button key={t.id} type="button" role="tab" className={styles.tab} aria-selected={tab === t.id} onClick={() => setTab(t.id)}>
                {t.label}
              </button>
            ))}
          </div>
        )}
        {tab === 'practice' && (
          <>
            <PracticeIntro />
            <SetupScreen onStart={practise} revision={revision} />
          </>
        )}
        {tab === 'loop' && <LoopScreen onSessionChange={onLoopSession} onViewResult={openLoopResult} revision={revision} />}
        {tab === 'company' && <CompanyBank onStart={practise} />}
        {tab === 'role' && <RoleBank onStart={practise} />}
        {tab === 'results' && <ResultsScreen revision={revision} onView={(result) => setView({ kind: 'report', result, from: 'results' })} />}
      </div>
    </PageLayout>
  );
}
