// The live copilot in the overlay bar: the listen buttons, and the panel that drops down below
// them (Panel.tsx) with the transcript and its answers, the chat column, the reference column,
// the quick actions, the live signals, attachments and the quick settings. Everything it shows
// and does comes from the engine (useSystemAudio).
import { AlertCircle, Headphones, Loader2, Pause, Play, Square } from 'lucide-react';
import { Popover as P } from 'radix-ui';
import { useEffect } from 'react';
import { OverlayTooltip, preloadMarkdown } from '../../ui';
import type { SystemAudio as Engine } from '../engine/useSystemAudio';
import { Panel } from './Panel';
import { listenButtonFace } from './panelLogic';
import styles from './panel.module.css';

// The listen buttons of the bar, and the panel anchored below them.
export function SystemAudio({ systemAudio }: { systemAudio: Engine }) {
  const { capturing, isPaused, setupRequired, error, isProcessing, isPopoverOpen } = systemAudio;
  // Answers follow soon after listening starts; the renderer is loaded and warmed before the
  // first one, not by it.
  useEffect(() => {
    if (capturing) void preloadMarkdown();
  }, [capturing]);
  const shown = setupRequired || error !== '' || isPopoverOpen;
  const face = listenButtonFace(systemAudio);
  const ListenIcon = face.icon === 'alert' ? AlertCircle : face.icon === 'spinner' ? Loader2 : face.icon === 'stop' ? Square : Headphones;

  // A close from outside (Escape) is ignored while listening.
  const onOpenChange = (open: boolean) => {
    if (open || capturing) return;
    systemAudio.setPanelDismissed(true);
    systemAudio.setIsPopoverOpen(false);
    if (error !== '') systemAudio.setError('');
  };

  return (
    <P.Root open={shown} onOpenChange={onOpenChange} modal={false}>
      <P.Anchor asChild>
        <span className={styles.listenGroup}>
          {capturing && !setupRequired && (
            <OverlayTooltip label={isPaused ? 'Resume listening' : 'Pause listening'}>
              <button
                type="button"
                className={styles.barButton}
                aria-label={isPaused ? 'Resume listening' : 'Pause listening'}
                data-testid="pause-toggle"
                onClick={() => void (isPaused ? systemAudio.resumeCapture() : systemAudio.pauseCapture())}
              >
                {isPaused ? <Play size={16} aria-hidden="true" /> : <Pause size={16} aria-hidden="true" />}
              </button>
            </OverlayTooltip>
          )}
          <OverlayTooltip label={face.label}>
            <button
              type="button"
              className={`${styles.barButton} ${capturing ? styles.listening : ''}`}
              title={face.label}
              aria-label={face.label}
              aria-pressed={capturing}
              data-testid="listen-toggle"
              data-transcribing={isProcessing ? '' : undefined}
              onClick={() => void (capturing ? systemAudio.stopCapture() : systemAudio.startCapture())}
            >
              <ListenIcon size={16} aria-hidden="true" className={face.icon === 'spinner' ? styles.spin : undefined} />
            </button>
          </OverlayTooltip>
        </span>
      </P.Anchor>
      <P.Portal>
        <P.Content
          className={styles.panelContent}
          side="bottom"
          align="center"
          sideOffset={10}
          collisionPadding={4}
          onOpenAutoFocus={(e) => e.preventDefault()}
          onPointerDownOutside={(e) => {
            // The bar is not "outside": its buttons work on the panel themselves.
            const target = e.target as Element | null;
            if (target?.closest?.('[data-overlay-interactive]')) e.preventDefault();
          }}
          onFocusOutside={(e) => e.preventDefault()}
        >
          <Panel systemAudio={systemAudio} shown={shown} />
        </P.Content>
      </P.Portal>
    </P.Root>
  );
}
