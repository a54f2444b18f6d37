// A coding question answered in code: the problem on the left, the editor and its console on
// the right; Run executes locally in the runners' workers, Grade hands the answer to the session.
import { Play, RotateCcw } from 'lucide-react';
import { useRef } from 'react';
import { AlertBanner, Button } from '../../ui';
import type { CodingLanguage } from '../runners/types';
import type { CodingAnswer } from './answer';
import { CODING_LANGUAGES, CODING_LANGUAGE_LABELS, editorFileName } from './language';
import { FeedbackPanel } from './FeedbackPanel';
import { ProblemPanel } from './ProblemPanel';
import { TipsPanel } from './TipsPanel';
import { useCodeWorkbench, type WorkbenchTab } from './useCodeWorkbench';
import { isGraded, type WorkbenchFeedback } from './verdict';
import { WorkbenchEditor, type WorkbenchEditorHandle } from './WorkbenchEditor';
import { consoleText } from './workbenchText';
import styles from './workbench.module.css';

export interface CodeWorkbenchProps {
  question: string;
  disabled?: boolean;
  busy?: boolean;
  onSubmit(answer: CodingAnswer): void;
  feedback?: WorkbenchFeedback | null;
  onRequestHints?(code: string, language: CodingLanguage): void;
  hintsLoading?: boolean;
  onDraft?(answer: CodingAnswer | null): void;
  initialCode?: string;
  initialLanguage?: CodingLanguage;
  roundLanguage?: CodingLanguage;
}

const TAB_LABELS: Record<WorkbenchTab, string> = { problem: 'Problem', tips: 'Tips & solution', feedback: 'Feedback' };

export function CodeWorkbench(props: CodeWorkbenchProps) {
  const { disabled = false, busy = false, onSubmit, feedback = null, onRequestHints, hintsLoading = false } = props;
  const wb = useCodeWorkbench(props);
  const editor = useRef<WorkbenchEditorHandle>(null);
  const graded = isGraded(feedback);
  const tabs: WorkbenchTab[] = graded ? ['problem', 'tips', 'feedback'] : ['problem', 'tips'];
  const tab = tabs.includes(wb.tab) ? wb.tab : 'problem';
  const locked = disabled || busy;

  return (
    <div className={styles.workbench} data-testid="code-workbench">
      <section className={styles.left}>
        <div className={styles.tabs} role="tablist">
          {tabs.map((t) => (
            <button key={t} type="button" role="tab" aria-selected={tab === t} className={styles.tab} onClick={() => wb.setTab(t)}>
              {TAB_LABELS[t]}
            </button>
          ))}
        </div>
        <div className={styles.panel} role="tabpanel">
          {tab === 'problem' && <ProblemPanel question={props.question} language={wb.language} />}
          {tab === 'tips' && (
            <TipsPanel
              feedback={feedback}
              language={wb.language}
              loading={hintsLoading}
              disabled={locked}
              onRequestHints={onRequestHints ? () => onRequestHints(wb.code, wb.language) : undefined}
              onInsert={(text) => editor.current?.insert(text)}
            />
          )}
          {tab === 'feedback' && graded && <FeedbackPanel feedback={feedback} />}
        </div>
      </section>
      <section className={styles.right}>
        <div className={styles.toolbar}>
          <label className={styles.languagePick}>
            <span>Language</span>
            <select
              value={wb.language}
              disabled={locked || props.roundLanguage !== undefined}
              onChange={(event) => wb.chooseLanguage(event.target.value as CodingLanguage)}
            >
              {CODING_LANGUAGES.map((l) => (
                <option key={l} value={l}>
                  {CODING_LANGUAGE_LABELS[l]}
                </option>
              ))}
            </select>
          </label>
          <Button size="sm" onClick={() => void wb.execute()} disabled={wb.running} data-testid="workbench-run">
            <Play size={14} /> Run
          </Button>
          <Button size="sm" variant="ghost" onClick={wb.reset} disabled={locked}>
            <RotateCcw size={14} /> Reset
          </Button>
          <Button
            size="sm"
            variant="primary"
            disabled={locked || wb.code.trim() === ''}
            onClick={() => onSubmit({ language: wb.language, code: wb.code, run: wb.run })}
            data-testid="workbench-grade"
          >
            {graded ? 'Re-grade' : 'Grade'}
          </Button>
        </div>
        {wb.runFailed && <AlertBanner variant="error" title="Couldn’t run code" onDismiss={wb.dismissRunFailure} />}
        <WorkbenchEditor
          ref={editor}
          value={wb.code}
          language={wb.language}
          fileName={editorFileName(wb.language)}
          readOnly={locked}
          onChange={wb.edit}
          onRun={() => void wb.execute()}
        />
        <pre className={styles.console} data-testid="workbench-console" aria-live="polite">
          {consoleText(wb.language, wb.run)}
        </pre>
      </section>
    </div>
  );
}
