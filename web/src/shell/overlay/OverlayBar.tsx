import { useEffect, useState } from 'react';
import { invoke } from '../../bridge';
import { useHitRegions } from './useHitRegions';

export const BAR_WIDTH = 675;
export const BAR_HEIGHT = 99;

// The overlay bar of "main": product name, version and the two window controls.
export function OverlayBar() {
  const [version, setVersion] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  useHitRegions();

  useEffect(() => {
    let live = true;
    invoke('get_app_version').then(
      (v) => live && setVersion(v),
      (e: string) => live && setError(e),
    );
    return () => {
      live = false;
    };
  }, []);

  const run = (cmd: 'open_dashboard' | 'exit_app') => () => {
    invoke(cmd).catch((e: string) => setError(e));
  };

  return (
    <div className="overlay" style={{ width: BAR_WIDTH, height: BAR_HEIGHT }}>
      <div className="overlay-bar" data-testid="overlay-bar" data-overlay-interactive="">
        <span className="overlay-bar__name" data-testid="overlay-title">
          Tavelin
        </span>
        {version && (
          <span className="overlay-bar__version" data-testid="overlay-version">
            v{version}
          </span>
        )}
        {error && (
          <span className="overlay-bar__error" data-testid="overlay-error" role="alert">
            {error}
          </span>
        )}
        <span className="overlay-bar__spacer" />
        <button type="button" data-testid="open-dashboard" onClick={run('open_dashboard')}>
          Dashboard
        </button>
        <button type="button" data-testid="quit" onClick={run('exit_app')}>
          Quit
        </button>
      </div>
    </div>
  );
}
