import { ChevronDown, ChevronUp, Mic, MicOff, Settings } from 'lucide-react';
import { useEffect } from 'react';
import { useApp } from '../../app';
import { getPlatform, invoke } from '../../bridge';
import { useAuth } from '../../backend';
import { CopilotControl, NativeMicListener } from '../../copilot';
import { useOnboardingComplete } from '../../personas';
import { ErrorBoundary, OverlayTooltip } from '../../ui';
import { FirstFrameMark, OVERLAY_BAR_MARK } from '../FirstFrameMark';
import { useTheme } from '../theme';
import { Updater } from '../updater';
import { AudioVisualizer } from './AudioVisualizer';
import { CustomCursor } from './CustomCursor';
import { DragButton } from './DragButton';
import { OverlayError } from './OverlayError';
import { suppressNativeTitles } from './nativeTitles';
import styles from './overlay.module.css';
import { useOverlayApp } from './useOverlayApp';
import { useOverlayClickThrough } from './useOverlayClickThrough';

function OverlayBar() {
  const auth = useAuth();
  const onboarded = useOnboardingComplete();
  const { transparency } = useTheme();
  const { customizable } = useApp();
  const { systemAudio, resizeWindow } = useOverlayApp();

  // Reported even while the bar is not shown: an empty list lets every click through.
  useOverlayClickThrough(undefined, (100 - transparency) / 100);
  useEffect(() => suppressNativeTitles(), []);

  if (auth.configured && (auth.loading || !auth.isSignedIn || !onboarded)) {
    return <div className={styles.empty} data-testid="overlay-empty" />;
  }

  const { capturing, micEnabled, isPopoverOpen } = systemAudio;
  const togglePanel = () => {
    const open = !isPopoverOpen;
    systemAudio.setPanelDismissed(!open);
    systemAudio.setIsPopoverOpen(open);
    void resizeWindow(open);
  };
  const openDashboard = () => {
    invoke('open_dashboard').catch((error: unknown) => console.error('Failed to open dashboard:', error));
  };
  const micLabel = micEnabled ? 'Microphone on. Click to mute' : 'Microphone off. Click to also hear you';
  const panelLabel = isPopoverOpen ? 'Hide details' : 'Show transcript, response & tools';

  return (
    <div className={styles.column}>
      <div className={styles.bar} data-testid="overlay-bar" data-overlay-interactive="">
        <CopilotControl systemAudio={systemAudio} />
        {capturing ? (
          <>
            <div className={styles.barVisualizer}>
              <AudioVisualizer isRecording={capturing} compact />
            </div>
            <OverlayTooltip label={micLabel}>
              <button
                type="button"
                className={styles.iconButton}
                data-testid="mic-toggle"
                aria-label={micLabel}
                aria-pressed={micEnabled}
                onClick={() => systemAudio.setMicEnabled(!micEnabled)}
              >
                {micEnabled ? <Mic size={16} aria-hidden="true" /> : <MicOff size={16} aria-hidden="true" />}
              </button>
            </OverlayTooltip>
            <OverlayTooltip label={panelLabel}>
              <button type="button" className={styles.iconButton} data-testid="panel-toggle" aria-label={panelLabel} aria-expanded={isPopoverOpen} onClick={togglePanel}>
                {isPopoverOpen ? <ChevronUp size={16} aria-hidden="true" /> : <ChevronDown size={16} aria-hidden="true" />}
              </button>
            </OverlayTooltip>
          </>
        ) : (
          <OverlayTooltip label="Settings">
            <button type="button" className={styles.iconButton} data-testid="open-settings" aria-label="Settings" onClick={openDashboard}>
              <Settings size={16} aria-hidden="true" />
            </button>
          </OverlayTooltip>
        )}
        <Updater />
        <OverlayTooltip label="Drag to move">
          <DragButton />
        </OverlayTooltip>
        {capturing && micEnabled && <NativeMicListener systemAudio={systemAudio} />}
      </div>
      <FirstFrameMark name={OVERLAY_BAR_MARK} />
      {customizable.cursor.type === 'invisible' && getPlatform() !== 'linux' && <CustomCursor />}
    </div>
  );
}

// The page of the overlay window "main": the bar, and below it the panel the copilot opens.
export function App() {
  return (
    <ErrorBoundary logPrefix="App overlay caught an error:" fallback={(error) => <OverlayError error={error} />}>
      <OverlayBar />
    </ErrorBoundary>
  );
}
