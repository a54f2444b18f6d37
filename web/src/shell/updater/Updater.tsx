// The overlay bar's update control: asks the shell's updater once per page load whether a newer
// signed version is published, and offers it in a card with its notes; the download and
// install run with a progress read-out, then the program restarts.
import { Download, Loader2 } from 'lucide-react';
import { useEffect, useReducer, useRef } from 'react';
import { useWindowResize } from '../../app';
import { invoke, listen, openUrl, type Unlisten, type UpdateInfo } from '../../bridge';
import { Button, Markdown, Popover } from '../../ui';
import { DOWNLOAD_URL } from '../links';
import { actionLabel, controlVisible, INITIAL_UPDATER_STATE, isBusy, updaterReducer } from './updaterState';
import styles from './updater.module.css';

// One check per page load (a control mounted again asks the same one), and the card opens by
// itself the first time an update is found in this page load.
let check: Promise<UpdateInfo | null> | null = null;
let openedByItself = false;

const RESTART_DELAY_MS = 2000;

export function Updater() {
  const [state, dispatch] = useReducer(updaterReducer, INITIAL_UPDATER_STATE);
  const { resizeWindow } = useWindowResize();
  const restartTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastOpen = useRef(state.open);

  useEffect(() => {
    let live = true;
    dispatch({ type: 'check' });
    check ??= invoke('plugin:updater|check');
    check.then(
      (update) => live && dispatch({ type: 'checked', update }),
      (error: unknown) => {
        console.error('Failed to check for updates:', error);
        if (live) dispatch({ type: 'checkFailed' });
      },
    );
    return () => {
      live = false;
      if (restartTimer.current) clearTimeout(restartTimer.current);
    };
  }, []);

  useEffect(() => {
    if (state.status === 'available' && !openedByItself) {
      openedByItself = true;
      dispatch({ type: 'setOpen', open: true });
    }
  }, [state.status]);

  // The overlay grows for the card and shrinks back when it closes.
  useEffect(() => {
    if (state.open === lastOpen.current) return;
    lastOpen.current = state.open;
    void resizeWindow(state.open);
  }, [state.open, resizeWindow]);

  const install = async () => {
    dispatch({ type: 'install' });
    let stop: Unlisten | null = null;
    try {
      stop = await listen('updater-progress', (e) => dispatch({ type: 'progress', event: e.payload }));
      await invoke('plugin:updater|download_and_install');
      dispatch({ type: 'installed' });
      restartTimer.current = setTimeout(() => {
        invoke('plugin:updater|restart').catch((error: unknown) => {
          console.error('Failed to restart after the update:', error);
          dispatch({ type: 'installFailed' });
        });
      }, RESTART_DELAY_MS);
    } catch (error) {
      console.error('Failed to download/install update:', error);
      dispatch({ type: 'installFailed' });
    } finally {
      stop?.();
    }
  };

  if (!controlVisible(state.status)) return null;

  const busy = isBusy(state.status);
  const version = state.update?.version ?? '';
  const toggle = () => dispatch({ type: 'setOpen', open: !state.open });
  const getItYourself = () => {
    openUrl(DOWNLOAD_URL).catch((error: unknown) => console.error('Failed to open the download page:', error));
  };

  const trigger = (
    <button
      type="button"
      className={styles.control}
      title={`Update available: ${version}`}
      aria-label={`Update available: ${version}`}
      disabled={state.status === 'checking'}
      data-testid="updater-control"
      onClick={(e) => {
        // The trigger itself decides; the popover's own toggling would close it while busy.
        e.preventDefault();
        toggle();
      }}
    >
      {state.status === 'checking' ? <Loader2 size={16} className={styles.spin} /> : <Download size={16} />}
    </button>
  );

  return (
    <Popover
      trigger={trigger}
      open={state.open}
      onOpenChange={(open) => {
        // An outside click or Escape: refused while the update is under way.
        if (!open && busy) return;
        dispatch({ type: 'setOpen', open });
      }}
    >
      <div className={styles.card} data-testid="updater-card">
        <strong>A new version of Tavelin is available</strong>
        <p>Version {version} is ready — install it now to get the latest fixes and features.</p>
        {state.update?.body && (
          <div className={styles.notes}>
            <Markdown>{state.update.body}</Markdown>
          </div>
        )}
        <Button variant={state.status === 'failed' ? 'danger' : 'primary'} disabled={busy} onClick={() => void install()} data-testid="updater-action">
          {actionLabel(state)}
        </Button>
        <p className={styles.muted}>
          Prefer to download it yourself?{' '}
          <button type="button" className={styles.link} onClick={getItYourself}>
            Get the new version
          </button>
        </p>
      </div>
    </Popover>
  );
}
