// The panel below the bar, column by column: the side bar, the main column with the transcript,
// the chat column and the reference column. Its own state is its layout, its pins, and what the
// user is attaching; everything else comes from the engine.
import { GripHorizontal } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { startResizeDragging } from '../../bridge';
import { expandQuickAction } from '../../ai';
import { STORAGE_KEYS, onSyncedKeys } from '../../data';
import { ReferenceColumn, ReferencePinnedStrip } from '../../reference';
import type { Suggestion } from '../engine/suggestions';
import type { SystemAudio } from '../engine/useSystemAudio';
import { ChatColumn } from './ChatColumn';
import { MainColumn } from './MainColumn';
import { isEditableTarget, panelWidth, readPinnedSuggestions, writePinnedSuggestions } from './panelLogic';
import type { ResultsSectionHandle } from './ResultsSection';
import { Sidebar } from './Sidebar';
import { Toolbar } from './Toolbar';
import { usePanelWindow } from './usePanelWindow';
import { useScreenshots } from './useScreenshots';
import styles from './panel.module.css';

const ARROW_SCROLL_PX = 100;

function ResizeGrip() {
  return (
    <button
      type="button"
      className={styles.resizeGrip}
      title="Drag to resize"
      aria-label="Drag to resize"
      data-overlay-interactive=""
      onMouseDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        startResizeDragging('SouthEast').catch((reason: unknown) => console.error('Failed to start resizing:', reason));
      }}
    >
      <GripHorizontal size={12} aria-hidden="true" />
    </button>
  );
}

export function Panel({ systemAudio, shown }: { systemAudio: SystemAudio; shown: boolean }) {
  const { layout, relayout, openChat, close, documents } = usePanelWindow(systemAudio, shown);
  const shots = useScreenshots(systemAudio);
  const [pinned, setPinned] = useState<Suggestion[]>(readPinnedSuggestions);
  const thread = useRef<ResultsSectionHandle>(null);
  const { setupRequired } = systemAudio;

  useEffect(() => onSyncedKeys([STORAGE_KEYS.PINNED_CHAT_SUGGESTIONS], () => setPinned(readPinnedSuggestions())), []);

  // While the panel is open the arrow keys scroll the thread, except where the user types.
  useEffect(() => {
    if (!shown) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
      if (isEditableTarget(e.target)) return;
      e.preventDefault();
      thread.current?.scrollBy(e.key === 'ArrowUp' ? -ARROW_SCROLL_PX : ARROW_SCROLL_PX);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [shown]);

  const askQuickAction = (label: string) => {
    openChat();
    void systemAudio.handleQuickActionClick(expandQuickAction(label), [], label);
  };

  const refWidth = layout.refWide ? 560 : 320;

  return (
    <div className={styles.panel} data-testid="copilot-panel" style={{ '--panel-width': `${panelWidth(layout)}px` } as React.CSSProperties}>
      {!setupRequired && <Sidebar systemAudio={systemAudio} onQuickAction={askQuickAction} />}

      <MainColumn
        systemAudio={systemAudio}
        layout={layout}
        relayout={relayout}
        onClose={() => void close()}
        thread={thread}
        pinnedStrip={<ReferencePinnedStrip />}
        toolbar={
          <Toolbar
            systemAudio={systemAudio}
            layout={layout}
            relayout={relayout}
            documents={documents}
            attachmentsOpen={shots.attachmentsOpen}
            setAttachmentsOpen={shots.setAttachmentsOpen}
            onScreenshot={() => void shots.toolbarScreenshot()}
          />
        }
      />

      {!setupRequired && layout.chatOpen && (
        <ChatColumn
          systemAudio={systemAudio}
          wide={layout.chatWide}
          onToggleWide={() => relayout({ chatWide: !layout.chatWide })}
          onClose={() => relayout({ chatOpen: false })}
          pinned={pinned}
          onPinnedChange={(pins) => {
            setPinned(pins);
            writePinnedSuggestions(pins);
          }}
          onScreenshot={shots.capture}
        />
      )}

      {!setupRequired && layout.refOpen && (
        <aside className={styles.refColumn} style={{ flexBasis: refWidth }} data-testid="reference-column">
          <ReferenceColumn
            width={refWidth}
            wide={layout.refWide}
            onToggleWide={() => relayout({ refWide: !layout.refWide })}
            onClose={() => relayout({ refOpen: false })}
          />
        </aside>
      )}
      <ResizeGrip />
    </div>
  );
}
