// The audio devices: the microphone and the output whose sound is captured, chosen from the
// back end's lists, with a microphone test, a test chime and a way to the system's settings.
import { RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useApp, type AudioDeviceChoice } from '../../app';
import { invoke, type AudioDevice } from '../../bridge';
import { Button, PageLayout, SoundServerNotice, soundServerProblem } from '../../ui';
import { AudioVisualizer } from '../overlay';
import { deviceLabel, findMediaDevice, repairSelection } from './audioDevices';
import { SettingsSection } from './SettingsSection';
import { useMicTest } from './useMicTest';
import { browserMicTestEnv, playTestChime } from './webAudio';
import styles from './settings.module.css';

interface Lists {
  inputs: AudioDevice[];
  outputs: AudioDevice[];
  loading: boolean;
  // The back end's reason when the sound server did not answer the last load.
  unreachable: string | null;
}

const UNREACHABLE_CHOICE = 'Sound server not reachable';

interface ChooserTexts {
  label: string;
  loading: string;
  none: string;
  changed: string;
  refresh: string;
  emptyHint: string;
  emptyFallback: string;
}

const MIC_TEXTS: ChooserTexts = {
  label: 'Microphone',
  loading: 'Loading microphones...',
  none: 'No microphones found',
  changed: 'Microphone changed successfully!',
  refresh: 'Refresh microphone list',
  emptyHint: 'Click the refresh button to load your microphone devices.',
  emptyFallback: "If this doesn't work, try changing your default microphone in your system settings.",
};

const OUTPUT_TEXTS: ChooserTexts = {
  label: 'System Audio',
  loading: 'Loading output devices...',
  none: 'No output devices found',
  changed: 'Output device changed successfully!',
  refresh: 'Refresh output device list',
  emptyHint: 'Click the refresh button to load your system audio devices.',
  emptyFallback: "If this doesn't work, try changing your default system audio output in your system settings.",
};

function DeviceChooser({
  texts,
  devices,
  loading,
  unreachable,
  selected,
  onChoose,
  onRefresh,
}: {
  texts: ChooserTexts;
  devices: AudioDevice[];
  loading: boolean;
  unreachable: boolean;
  selected: AudioDeviceChoice;
  onChoose: (choice: AudioDeviceChoice) => void;
  onRefresh: () => void;
}) {
  const [notice, setNotice] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const choose = (id: string) => {
    const device = devices.find((d) => d.id === id);
    const choice = { id, name: device?.name ?? '' };
    onChoose(choice);
    setNotice(device?.name || 'Unknown device');
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setNotice(null), 3000);
  };
  const listed = devices.some((d) => d.id === selected.id);
  return (
    <>
      <div className={styles.inline}>
        <select
          className={styles.select}
          aria-label={texts.label}
          value={listed ? selected.id : ''}
          disabled={loading || devices.length === 0}
          onChange={(e) => choose(e.target.value)}
        >
          {loading && <option value="">{texts.loading}</option>}
          {!loading && devices.length === 0 && <option value="">{unreachable ? UNREACHABLE_CHOICE : texts.none}</option>}
          {!loading && devices.length > 0 && !listed && <option value="" disabled />}
          {!loading &&
            devices.map((d) => (
              <option key={d.id} value={d.id}>
                {deviceLabel(d)}
              </option>
            ))}
        </select>
        <Button size="icon" variant="ghost" aria-label={texts.refresh} title={texts.refresh} onClick={onRefresh}>
          <RefreshCw size={16} />
        </Button>
      </div>
      {notice !== null && (
        <p className={styles.message} data-kind="success" role="status">
          {texts.changed} Using: {notice}
        </p>
      )}
      {!loading && !unreachable && devices.length === 0 && (
        <p className={styles.muted}>
          {texts.emptyHint} {texts.emptyFallback}
        </p>
      )}
    </>
  );
}

function MicrophoneTest({ inputName, outputName }: { inputName: string; outputName: string }) {
  const { state, test } = useMicTest();
  const recording = state.phase === 'recording';
  return (
    <div className={styles.stack} data-testid="mic-test">
      {state.phase === 'idle' && <Button onClick={() => void test.start(inputName, outputName)}>Test Microphone</Button>}
      {recording && (
        <>
          <div className={styles.inline}>
            <span className={styles.rowLabel}>Recording…</span>
            <span aria-label="Seconds left">{state.secondsLeft}</span>
            <Button size="sm" onClick={() => void test.stop()}>
              Stop
            </Button>
          </div>
          <div className={styles.visualizer}>
            <AudioVisualizer isRecording stream={state.stream ?? undefined} compact />
          </div>
          <p className={styles.muted}>Say a short sentence. We&apos;ll play it back automatically.</p>
        </>
      )}
      {state.phase === 'recorded' && (
        <>
          <p>{state.playing ? 'Playing back your recording…' : "That's how your mic sounds."}</p>
          <div className={styles.inline}>
            <Button size="sm" disabled={state.playing} onClick={() => void test.playBack()}>
              {state.playing ? 'Playing…' : 'Play again'}
            </Button>
            <Button size="sm" onClick={() => void test.start(inputName, outputName)}>
              Test again
            </Button>
            <Button size="sm" variant="ghost" onClick={() => test.clear()}>
              Clear
            </Button>
          </div>
          <p className={styles.muted}>Plays through your selected output device above.</p>
        </>
      )}
      {state.error && (
        <p className={styles.message} data-kind="error" role="alert">
          {state.error}
        </p>
      )}
    </div>
  );
}

function TestSound({ outputName }: { outputName: string }) {
  const [playing, setPlaying] = useState(false);
  const play = async () => {
    setPlaying(true);
    try {
      const devices = await browserMicTestEnv()
        .enumerateDevices()
        .catch(() => []);
      await playTestChime(findMediaDevice(devices, 'audiooutput', outputName)?.deviceId);
    } catch (error) {
      console.error('Failed to play test sound:', error);
    } finally {
      setPlaying(false);
    }
  };
  return (
    <div className={styles.row}>
      <span className={styles.muted}>Plays a short chime so you can confirm sound is coming from the selected output device.</span>
      <Button size="sm" disabled={playing} onClick={() => void play()}>
        {playing ? 'Playing…' : 'Play test sound'}
      </Button>
    </div>
  );
}

export function AudioSelection() {
  const { selectedAudioDevices, setSelectedAudioDevices } = useApp();
  const [lists, setLists] = useState<Lists>({ inputs: [], outputs: [], loading: true, unreachable: null });
  // The latest selection, for the repair after a load (which must not use a stale one).
  const selection = useRef(selectedAudioDevices);
  useEffect(() => {
    selection.current = selectedAudioDevices;
  }, [selectedAudioDevices]);

  const applyLists = useCallback(
    ([inputs, outputs]: [AudioDevice[], AudioDevice[]]) => {
      setLists({ inputs, outputs, loading: false, unreachable: null });
      const { selection: repaired, changed } = repairSelection(selection.current, inputs, outputs);
      if (changed) {
        selection.current = repaired;
        setSelectedAudioDevices(repaired);
      }
    },
    [setSelectedAudioDevices],
  );
  const fetchLists = useCallback(() => {
    Promise.all([invoke('get_input_devices'), invoke('get_output_devices')]).then(applyLists, (error: unknown) => {
      console.error('Error loading audio devices:', error);
      const unreachable = soundServerProblem(error);
      // Without a server nothing is listed; the stored choices stay for when it is back.
      setLists((l) => (unreachable ? { inputs: [], outputs: [], loading: false, unreachable } : { ...l, loading: false, unreachable: null }));
    });
  }, [applyLists]);

  useEffect(fetchLists, [fetchLists]);

  const refresh = () => {
    setLists((l) => ({ ...l, loading: true }));
    fetchLists();
  };
  const choose = (side: 'input' | 'output', choice: AudioDeviceChoice) => {
    const next = { ...selection.current, [side]: choice };
    selection.current = next;
    setSelectedAudioDevices(next);
  };

  const { input, output } = selectedAudioDevices;
  return (
    <>
      {lists.unreachable !== null && <SoundServerNotice detail={lists.unreachable} busy={lists.loading} onRetry={refresh} />}
      <SettingsSection
        title="Microphone"
        description="Select your microphone for voice input and speech-to-text. If issues occur, adjust your system's default microphone in OS settings."
        testId="microphone-section"
      >
        <DeviceChooser
          texts={MIC_TEXTS}
          devices={lists.inputs}
          loading={lists.loading}
          unreachable={lists.unreachable !== null}
          selected={input}
          onChoose={(choice) => choose('input', choice)}
          onRefresh={refresh}
        />
        <MicrophoneTest inputName={input.name} outputName={output.name} />
      </SettingsSection>
      <SettingsSection
        title="System Audio"
        description="Select the output device to capture system sounds and application audio. If issues occur, set the correct default output in OS settings."
        testId="output-section"
      >
        <DeviceChooser
          texts={OUTPUT_TEXTS}
          devices={lists.outputs}
          loading={lists.loading}
          unreachable={lists.unreachable !== null}
          selected={output}
          onChoose={(choice) => choose('output', choice)}
          onRefresh={refresh}
        />
        <TestSound outputName={output.name} />
      </SettingsSection>
    </>
  );
}

export function AudioPage() {
  const openSoundSettings = () => {
    invoke('open_sound_settings').catch((error: unknown) => console.error('Failed to open sound settings:', error));
  };
  return (
    <PageLayout title="Audio Settings" description="Configure your audio input and output devices for voice interaction and system audio capture.">
      <div className={styles.stack}>
        <AudioSelection />
        <div className={styles.row}>
          <span className={styles.muted}>Device not working? Tavelin falls back to your system defaults; set the right ones in your Sound settings.</span>
          <Button onClick={openSoundSettings}>Open Sound settings</Button>
        </div>
      </div>
    </PageLayout>
  );
}
