// The frame of the workbenches where a spoken or a drawn answer is given: a panel of tabs on the
// left (the question first), which folds away, and the answer's own side on the right. The
// question is shown with the word being read marked, beside its speech controls.
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { Tabs } from 'radix-ui';
import { useState, type ReactNode } from 'react';
import { Button } from '../../ui';
import { SpokenText } from '../speech/SpokenText';
import { SpeechControl } from './SpeechControl';
import { useQuestionSpeech } from './useQuestionSpeech';
import styles from './frame.module.css';

export interface FrameTab<T extends string> {
  id: T;
  label: string;
  content: ReactNode;
}

export interface WorkbenchFrameProps<T extends string> {
  tabs: readonly FrameTab<T>[];
  tab: T;
  onTabChange: (tab: T) => void;
  // The frame takes the height it is given (the drawing canvas fills it).
  fill?: boolean;
  // The answer's side.
  children: ReactNode;
}

export function WorkbenchFrame<T extends string>({ tabs, tab, onTabChange, fill = false, children }: WorkbenchFrameProps<T>) {
  const [collapsed, setCollapsed] = useState(false);
  return (
    <div className={styles.frame} data-collapsed={collapsed || undefined} data-fill={fill || undefined}>
      <aside className={styles.panel}>
        <div className={styles.panelBar}>
          <Button
            size="icon"
            variant="ghost"
            aria-label={collapsed ? 'Expand panel' : 'Collapse panel'}
            aria-expanded={!collapsed}
            onClick={() => setCollapsed((v) => !v)}
          >
            {collapsed ? <ChevronRight size={16} /> : <ChevronLeft size={16} />}
          </Button>
        </div>
        {!collapsed && (
          <Tabs.Root className={styles.tabs} value={tab} onValueChange={(v) => onTabChange(v as T)}>
            <Tabs.List className={styles.tabList}>
              {tabs.map((t) => (
                <Tabs.Trigger key={t.id} className={styles.tab} value={t.id}>
                  {t.label}
                </Tabs.Trigger>
              ))}
            </Tabs.List>
            {tabs.map((t) => (
              <Tabs.Content key={t.id} className={styles.tabBody} value={t.id}>
                {t.content}
              </Tabs.Content>
            ))}
          </Tabs.Root>
        )}
      </aside>
      {children}
    </div>
  );
}

// The question as it is read, and its pause, resume or replay button.
export function FrameQuestion({ text, testId }: { text: string; testId: string }) {
  const speech = useQuestionSpeech();
  return (
    <>
      <div className={styles.question} data-testid={testId}>
        <SpokenText text={text} highlight={speech.highlight} />
      </div>
      <SpeechControl
        speaking={speech.speaking}
        paused={speech.paused}
        onPause={speech.pause}
        onResume={speech.resume}
        onReplay={() => speech.replay?.()}
        canReplay={speech.replay !== null}
      />
    </>
  );
}
