// A stand-in for the live copilot in the overlay bar's tests: listening on and off (system
// audio, and the microphone while it is enabled) with the level meter fed by the back end. It
// transcribes nothing and answers nothing; the panel below the bar stays empty. The bar's tests
// put it (or a copilot of their own) in the copilot's place with `vi.doMock`.
import { AlertCircle, Headphones, Square } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ComponentType } from 'react';
import { MIC_LEVEL_EVENT, useApp } from '../../../app';
import { invoke, listenUntil } from '../../../bridge';
import type * as Copilot from '../../../copilot';
import type { CopilotContext, SystemAudio } from '../../../copilot';
import { safeLocalStorage, STORAGE_KEYS } from '../../../data';
import { OverlayTooltip } from '../../../ui';
import styles from '../overlay.module.css';

// What the bar itself reads of the live copilot engine.
export type BarCopilotState = Pick<SystemAudio, 'capturing' | 'micEnabled' | 'setMicEnabled' | 'isPopoverOpen' | 'setIsPopoverOpen' | 'setPanelDismissed'>;

// The copilot's places in the bar: its engine (a hook), its listen control, its microphone listener.
export interface CopilotParts<S extends BarCopilotState = BarCopilotState> {
  useSystemAudio(context: CopilotContext): S;
  Control: ComponentType<{ systemAudio: S }>;
  MicListener: ComponentType<{ systemAudio: S }>;
}

// The copilot module with `parts` in the places the bar takes from it.
export function copilotWith<S extends BarCopilotState>(parts: CopilotParts<S>) {
  return async (original: () => Promise<typeof Copilot>) => ({
    ...(await original()),
    useSystemAudio: parts.useSystemAudio,
    CopilotControl: parts.Control,
    NativeMicListener: parts.MicListener,
  });
}

export const MIC_ENABLED_KEY = 'mic_enabled';

export interface BasicListening extends BarCopilotState {
  error: string;
  startCapture(): Promise<void>;
  stopCapture(): Promise<void>;
}

function deviceId(id: string): string | null {
  return id === '' || id === 'default' ? null : id;
}

export function useBasicListening({ resizeWindow, registerSystemAudioCallback }: CopilotContext): BasicListening {
  const { selectedAudioDevices } = useApp();
  const [capturing, setCapturing] = useState(false);
  const [error, setError] = useState('');
  const [micEnabled, setMicEnabledState] = useState(() => safeLocalStorage.getItem(MIC_ENABLED_KEY) !== 'false');
  const [isPopoverOpen, setIsPopoverOpen] = useState(false);
  const capturingRef = useRef(false);
  const outputId = deviceId(selectedAudioDevices.output.id);

  const setMicEnabled = useCallback((on: boolean) => {
    safeLocalStorage.setItem(MIC_ENABLED_KEY, on ? 'true' : 'false');
    setMicEnabledState(on);
  }, []);
  const setPanelDismissed = useCallback((dismissed: boolean) => {
    safeLocalStorage.setItem(STORAGE_KEYS.PANEL_DISMISSED, dismissed ? 'true' : 'false');
  }, []);

  const startCapture = useCallback(async () => {
    capturingRef.current = true;
    setCapturing(true);
    setError('');
    try {
      await invoke('stop_system_audio_capture');
      await invoke('start_system_audio_capture', { vadConfig: null, deviceId: outputId });
    } catch (e) {
      // Listening stays on so the control shows the error; pressing it stops and clears it.
      setError(String(e));
    }
  }, [outputId]);

  const stopCapture = useCallback(async () => {
    capturingRef.current = false;
    setCapturing(false);
    setError('');
    setIsPopoverOpen(false);
    void resizeWindow(false);
    try {
      await invoke('stop_system_audio_capture');
    } catch (e) {
      setError(`Failed to stop capture: ${String(e)}`);
    }
  }, [resizeWindow]);

  // The system-audio shortcut toggles listening.
  useEffect(() => {
    registerSystemAudioCallback(() => (capturingRef.current ? stopCapture() : startCapture()));
    return () => registerSystemAudioCallback(null);
  }, [registerSystemAudioCallback, startCapture, stopCapture]);

  // Leaving the page stops what it started.
  useEffect(
    () => () => {
      if (capturingRef.current) invoke('stop_system_audio_capture').catch(() => {});
    },
    [],
  );

  return { capturing, error, micEnabled, setMicEnabled, isPopoverOpen, setIsPopoverOpen, setPanelDismissed, startCapture, stopCapture };
}

export function BasicListenControl({ systemAudio }: { systemAudio: BasicListening }) {
  const { capturing, error } = systemAudio;
  const label = error ? `Error: ${error}` : capturing ? 'Listening. Click to stop' : 'Start listening';
  const Icon = error ? AlertCircle : capturing ? Square : Headphones;
  return (
    <OverlayTooltip label={label}>
      <button
        type="button"
        className={styles.iconButton}
        data-testid="listen-toggle"
        aria-label={label}
        aria-pressed={capturing}
        onClick={() => void (capturing ? systemAudio.stopCapture() : systemAudio.startCapture())}
      >
        <Icon size={16} aria-hidden="true" />
      </button>
    </OverlayTooltip>
  );
}

// While listening with the microphone on: the back end captures the microphone, and its levels
// go to the level meter as the page signal "mic-level".
export function BasicMicListener() {
  const { selectedAudioDevices } = useApp();
  const input = deviceId(selectedAudioDevices.input.id);
  useEffect(() => {
    const stop = new AbortController();
    listenUntil('mic-audio-level', (levels) => window.dispatchEvent(new CustomEvent(MIC_LEVEL_EVENT, { detail: levels })), stop.signal);
    invoke('start_mic_capture', input === null ? {} : { deviceId: input }).catch((e: unknown) => console.error(`Couldn't start the microphone: ${String(e)}`));
    return () => {
      stop.abort();
      invoke('stop_mic_capture').catch(() => {});
    };
  }, [input]);
  return null;
}

export const STAND_IN_COPILOT: CopilotParts<BasicListening> = { useSystemAudio: useBasicListening, Control: BasicListenControl, MicListener: BasicMicListener };
