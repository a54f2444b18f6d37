// The update control's state: what the check found, the download's progress, the card.
import type { UpdateInfo, UpdaterProgress } from '../../bridge';

export type UpdaterStatus = 'uptodate' | 'checking' | 'available' | 'downloading' | 'installing' | 'ready' | 'failed' | 'error';

export interface Progress {
  downloaded: number;
  contentLength: number; // 0 when the server did not say
  percentage: number;
}

export interface UpdaterState {
  status: UpdaterStatus;
  update: UpdateInfo | null;
  progress: Progress;
  open: boolean;
}

export type UpdaterAction =
  | { type: 'check' }
  | { type: 'checked'; update: UpdateInfo | null }
  | { type: 'checkFailed' }
  | { type: 'install' }
  | { type: 'progress'; event: UpdaterProgress }
  | { type: 'installed' }
  | { type: 'installFailed' }
  | { type: 'setOpen'; open: boolean };

const NO_PROGRESS: Progress = { downloaded: 0, contentLength: 0, percentage: 0 };

export const INITIAL_UPDATER_STATE: UpdaterState = { status: 'uptodate', update: null, progress: NO_PROGRESS, open: false };

export function percentage(downloaded: number, contentLength: number): number {
  return contentLength > 0 ? Math.round((downloaded / contentLength) * 100) : 0;
}

// While a download, install or restart runs, only the card's own button closes it.
export function isBusy(status: UpdaterStatus): boolean {
  return status === 'downloading' || status === 'installing' || status === 'ready';
}

export function updaterReducer(state: UpdaterState, action: UpdaterAction): UpdaterState {
  switch (action.type) {
    case 'check':
      return { ...state, status: 'checking' };
    case 'checked':
      return action.update ? { ...state, status: 'available', update: action.update } : { ...state, status: 'uptodate', update: null };
    case 'checkFailed':
      return { ...state, status: 'error', open: false };
    case 'install':
      return { ...state, status: 'downloading', progress: NO_PROGRESS };
    case 'progress': {
      const e = action.event;
      if (e.event === 'Started') {
        const contentLength = e.data.contentLength ?? 0;
        return { ...state, progress: { downloaded: 0, contentLength, percentage: 0 } };
      }
      if (e.event === 'Progress') {
        const downloaded = state.progress.downloaded + e.data.chunkLength;
        const { contentLength } = state.progress;
        return { ...state, progress: { downloaded, contentLength, percentage: percentage(downloaded, contentLength) } };
      }
      return { ...state, status: 'installing' };
    }
    case 'installed':
      return { ...state, status: 'ready' };
    case 'installFailed':
      return { ...state, status: 'failed', open: true };
    case 'setOpen':
      return { ...state, open: action.open };
  }
}

// What the control and its card show for a state.
export function controlVisible(status: UpdaterStatus): boolean {
  return status !== 'uptodate' && status !== 'error';
}

export function actionLabel(state: UpdaterState): string {
  switch (state.status) {
    case 'downloading':
      return `Downloading... ${state.progress.percentage}%`;
    case 'installing':
      return 'Installing...';
    case 'ready':
      return 'Ready - Restarting...';
    default:
      return 'Download & Install Update';
  }
}
