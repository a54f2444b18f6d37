// The panel's main column: its header (mode, status, scenario, maximize and close), the toolbar,
// and the transcript thread with its "Answer now" button, or the access flow while a setup is to
// be done.
import { Maximize2, Minimize2, X } from 'lucide-react';
import type { ReactNode, Ref } from 'react';
import { SCENARIO_PROMPTS } from '../../ai';
import type { SystemAudio } from '../engine/useSystemAudio';
import { IconButton } from './IconButton';
import type { PanelLayout } from './panelLogic';
import { PermissionFlow } from './PermissionFlow';
import { ResultsSection, type ResultsSectionHandle } from './ResultsSection';
import styles from './panel.module.css';

const SCENARIO_TITLE = 'Live mode from your persona or detected conversation; the assistant is tailored to this';

export interface MainColumnProps {
  systemAudio: SystemAudio;
  layout: PanelLayout;
  relayout(change: Partial<PanelLayout>): void;
  onClose(): void;
  thread: Ref<ResultsSectionHandle>;
  toolbar: ReactNode;
  // Shown above the thread (the pinned reference strip).
  pinnedStrip: ReactNode;
}

function Header({ systemAudio, layout, relayout, onClose }: Pick<MainColumnProps, 'systemAudio' | 'layout' | 'relayout' | 'onClose'>) {
  const { capturing, isPaused, setupRequired, scenarioKey } = systemAudio;
  const status = isPaused ? 'Paused' : capturing ? 'Listening' : 'Assistant';
  return (
    <header className={styles.mainHeader}>
      <span className={styles.threadTitle}>{setupRequired ? 'Setup Required' : 'Auto-detect'}</span>
      <span className={styles.status}>{status}</span>
      {scenarioKey && scenarioKey !== 'generic' && (
        <span className={styles.scenario} title={SCENARIO_TITLE} data-testid="scenario-badge">
          {SCENARIO_PROMPTS[scenarioKey].label}
        </span>
      )}
      <span className={styles.threadTools}>
        <IconButton label={layout.isMaximized ? 'Shrink' : 'Expand'} onClick={() => relayout({ isMaximized: !layout.isMaximized })}>
          {layout.isMaximized ? <Minimize2 size={13} aria-hidden="true" /> : <Maximize2 size={13} aria-hidden="true" />}
        </IconButton>
        <IconButton label="Close" testId="panel-close" onClick={onClose}>
          <X size={13} aria-hidden="true" />
        </IconButton>
      </span>
    </header>
  );
}

function Transcript({ systemAudio, thread }: Pick<MainColumnProps, 'systemAudio' | 'thread'>) {
  const { capturing, isPaused } = systemAudio;
  return (
    <>
      {capturing && (
        <button
          type="button"
          className={styles.answerNow}
          title="Answer the latest point now; don't wait for a pause"
          disabled={systemAudio.isAIProcessing}
          onClick={systemAudio.answerNow}
        >
          {systemAudio.isAIProcessing ? 'Answering…' : 'Answer now'}
        </button>
      )}
      <ResultsSection
        ref={thread}
        variant="transcript"
        conversation={systemAudio.conversation}
        liveQuestion={systemAudio.lastTranscription}
        liveResponse={systemAudio.lastAIResponse}
        liveCitations={systemAudio.lastCitations}
        liveTriageMode={systemAudio.lastTriageMode}
        liveTriageTopic={systemAudio.lastTriageTopic}
        isProcessing={systemAudio.isProcessing}
        isLiveProcessing={systemAudio.isAIProcessing}
        active={capturing || isPaused}
        untranscribed={systemAudio.untranscribed}
        fill
      />
    </>
  );
}

export function MainColumn({ systemAudio, layout, relayout, onClose, thread, toolbar, pinnedStrip }: MainColumnProps) {
  const { setupRequired, error } = systemAudio;
  return (
    <main className={styles.main}>
      <Header systemAudio={systemAudio} layout={layout} relayout={relayout} onClose={onClose} />
      {toolbar}
      <div className={styles.mainBody}>
        {!setupRequired && pinnedStrip}
        {!setupRequired && error !== '' && (
          <div className={styles.errorBox} role="alert" data-testid="copilot-error">
            <strong>Error</strong>
            <span>{error}</span>
          </div>
        )}
        {setupRequired ? <PermissionFlow onPermissionGranted={() => void systemAudio.startCapture()} /> : <Transcript systemAudio={systemAudio} thread={thread} />}
      </div>
    </main>
  );
}
