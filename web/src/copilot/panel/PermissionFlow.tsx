// The flow that gets the program access to the system audio: check, ask, and wait for the user
// to allow it in the system settings. On Linux there is no permission to grant: the access check
// says whether the sound server answers and has an output to record, so the flow says which of
// the two is missing and what fixes it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText, getPlatform, invoke } from '../../bridge';
import { SoundServerNotice, soundServerProblem } from '../../ui';
import styles from './panel.module.css';

export const PERMISSION_POLLS = 20;
const POLL_MS = 1000;
const GRANTED_DELAY_MS = 500;

type FlowState = 'checking' | 'granted' | 'requesting' | 'denied' | 'unreachable';

interface FlowTexts {
  titles: Record<Exclude<FlowState, 'unreachable'>, string>;
  checking: string;
  granted: string;
  requesting: (attempt: number) => string;
  denied: string;
  grant: string;
  steps: string[];
}

const SYSTEM_SETTINGS: FlowTexts = {
  titles: {
    checking: 'Checking Permissions',
    granted: 'Permission Granted',
    requesting: 'Waiting for Permission',
    denied: 'Permission Required',
  },
  checking: 'Verifying system audio access...',
  granted: 'Starting capture...',
  requesting: (n) => `Enable Tavelin in System Settings (${n}/${PERMISSION_POLLS})`,
  denied: 'Grant access to capture system audio',
  grant: 'Grant Permission',
  steps: ['Open System Settings', 'Search for "Screen & System Audio Recording"', 'Enable Tavelin in the list'],
};

// The sound server answers but has no output whose sound can be recorded.
const LINUX: FlowTexts = {
  titles: {
    checking: 'Checking System Audio',
    granted: 'System Audio Found',
    requesting: 'Waiting for an Output Device',
    denied: 'No Output to Listen To',
  },
  checking: 'Asking the sound server for the output device...',
  granted: 'Starting capture...',
  requesting: (n) => `Choose an output device in the sound settings (${n}/${PERMISSION_POLLS})`,
  denied: 'The sound server has no output device whose sound Tavelin can record.',
  grant: 'Open Sound settings',
  steps: [
    "Open your desktop's sound settings (or pavucontrol)",
    'Choose the output device you hear your calls on as the default, and unmute it',
    'Come back and click Check Now',
  ],
};

export function PermissionFlow({ onPermissionGranted, onPermissionDenied }: { onPermissionGranted: () => void; onPermissionDenied?: () => void }) {
  const linux = getPlatform() === 'linux';
  const texts = linux ? LINUX : SYSTEM_SETTINGS;
  const [state, setState] = useState<FlowState>('checking');
  const [attempt, setAttempt] = useState(0);
  const [manual, setManual] = useState(false);
  // Why the sound server did not answer, or why the settings did not open.
  const [reason, setReason] = useState('');
  // Each run of the flow has its number; a newer run (or leaving) silences an older one.
  const run = useRef(0);
  const callbacks = useRef({ onPermissionGranted, onPermissionDenied });
  useEffect(() => {
    callbacks.current = { onPermissionGranted, onPermissionDenied };
  });

  const grant = useCallback((me: number) => {
    setState('granted');
    setTimeout(() => {
      if (run.current === me) callbacks.current.onPermissionGranted();
    }, GRANTED_DELAY_MS);
  }, []);

  // On Linux a refused check has one of two causes; the device list tells them apart.
  const deny = useCallback(
    async (me: number) => {
      let unreachable: string | null = null;
      if (linux) {
        try {
          await invoke('get_output_devices');
        } catch (error) {
          unreachable = soundServerProblem(error);
        }
      }
      if (run.current !== me) return;
      setReason(unreachable ?? '');
      setState(unreachable !== null ? 'unreachable' : 'denied');
      callbacks.current.onPermissionDenied?.();
    },
    [linux],
  );

  // The check itself; the state it reports comes only once the back end has answered.
  const probe = useCallback(
    async (me: number) => {
      let ok = false;
      try {
        ok = await invoke('check_system_audio_access');
      } catch (error) {
        console.error('Failed to check system audio access:', error);
      }
      if (run.current !== me) return;
      if (ok) grant(me);
      else await deny(me);
    },
    [grant, deny],
  );

  const check = () => {
    const me = ++run.current;
    setState('checking');
    void probe(me);
  };

  const request = async () => {
    const me = ++run.current;
    setState('requesting');
    setAttempt(0);
    setReason('');
    try {
      await invoke('request_system_audio_access');
    } catch (error) {
      console.error('Failed to request system audio access:', error);
      if (run.current === me) {
        // Nothing opened: say so rather than leave the button looking dead.
        if (linux) setReason(`Could not open the sound settings: ${errorText(error)}`);
        setState('denied');
      }
      return;
    }
    for (let n = 1; n <= PERMISSION_POLLS; n++) {
      await new Promise((r) => setTimeout(r, POLL_MS));
      if (run.current !== me) return;
      setAttempt(n);
      try {
        if (await invoke('check_system_audio_access')) {
          if (run.current === me) grant(me);
          return;
        }
      } catch (error) {
        console.error('Failed to check system audio access:', error);
      }
    }
    if (run.current === me) await deny(me);
  };

  useEffect(() => {
    const me = ++run.current;
    void probe(me);
    // Leaving silences whichever run is going on.
    const runs = run;
    return () => {
      runs.current++;
    };
  }, [probe]);

  if (state === 'unreachable') {
    return (
      <div className={styles.permission} data-testid="permission-flow" data-flow={state}>
        <SoundServerNotice detail={reason} onRetry={check} />
      </div>
    );
  }

  const description = state === 'checking' ? texts.checking : state === 'granted' ? texts.granted : state === 'requesting' ? texts.requesting(attempt) : texts.denied;

  return (
    <div className={styles.permission} data-testid="permission-flow" data-flow={state}>
      <strong>{texts.titles[state]}</strong>
      <p className={styles.muted}>{description}</p>
      {state === 'denied' && (
        <>
          {reason && (
            <p className={styles.muted} role="alert">
              {reason}
            </p>
          )}
          <button type="button" className={styles.primaryButton} onClick={() => void request()}>
            {texts.grant}
          </button>
          <button type="button" className={styles.linkButton} aria-expanded={manual} onClick={() => setManual(!manual)}>
            Manual setup
          </button>
          {manual && (
            <ol className={styles.steps}>
              {texts.steps.map((step) => (
                <li key={step}>{step}</li>
              ))}
            </ol>
          )}
        </>
      )}
      {(state === 'requesting' || (linux && state === 'denied')) && (
        <button type="button" className={styles.smallButton} onClick={check}>
          Check Now
        </button>
      )}
    </div>
  );
}
