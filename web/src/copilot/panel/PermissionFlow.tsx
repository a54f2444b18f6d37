// The flow that gets the program access to the system audio: check, ask, and wait for the user
// to allow it in the system settings.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../bridge';
import styles from './panel.module.css';

export const PERMISSION_POLLS = 20;
const POLL_MS = 1000;
const GRANTED_DELAY_MS = 500;

type FlowState = 'checking' | 'granted' | 'requesting' | 'denied';

const TITLES: Record<FlowState, string> = {
  checking: 'Checking Permissions',
  granted: 'Permission Granted',
  requesting: 'Waiting for Permission',
  denied: 'Permission Required',
};

export function PermissionFlow({ onPermissionGranted, onPermissionDenied }: { onPermissionGranted: () => void; onPermissionDenied?: () => void }) {
  const [state, setState] = useState<FlowState>('checking');
  const [attempt, setAttempt] = useState(0);
  const [manual, setManual] = useState(false);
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

  const check = useCallback(async () => {
    const me = ++run.current;
    setState('checking');
    let ok = false;
    try {
      ok = await invoke('check_system_audio_access');
    } catch (error) {
      console.error('Failed to check system audio access:', error);
    }
    if (run.current !== me) return;
    if (ok) grant(me);
    else {
      setState('denied');
      callbacks.current.onPermissionDenied?.();
    }
  }, [grant]);

  const request = async () => {
    const me = ++run.current;
    setState('requesting');
    setAttempt(0);
    try {
      await invoke('request_system_audio_access');
    } catch (error) {
      console.error('Failed to request system audio access:', error);
      if (run.current === me) setState('denied');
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
    if (run.current === me) setState('denied');
  };

  useEffect(() => {
    void check();
    return () => {
      run.current++;
    };
  }, [check]);

  const description =
    state === 'checking'
      ? 'Verifying system audio access...'
      : state === 'granted'
        ? 'Starting capture...'
        : state === 'requesting'
          ? `Enable Tavelin in System Settings (${attempt}/${PERMISSION_POLLS})`
          : 'Grant access to capture system audio';

  return (
    <div className={styles.permission} data-testid="permission-flow" data-flow={state}>
      <strong>{TITLES[state]}</strong>
      <p className={styles.muted}>{description}</p>
      {state === 'denied' && (
        <>
          <button type="button" className={styles.primaryButton} onClick={() => void request()}>
            Grant Permission
          </button>
          <button type="button" className={styles.linkButton} aria-expanded={manual} onClick={() => setManual(!manual)}>
            Manual setup
          </button>
          {manual && (
            <ol className={styles.steps}>
              <li>Open System Settings</li>
              <li>Search for &quot;Screen &amp; System Audio Recording&quot;</li>
              <li>Enable Tavelin in the list</li>
            </ol>
          )}
        </>
      )}
      {state === 'requesting' && (
        <button type="button" className={styles.smallButton} onClick={() => void check()}>
          Check Now
        </button>
      )}
    </div>
  );
}
