import { describe, expect, it } from 'vitest';
import type { UpdaterProgress } from '../../bridge';
import { actionLabel, controlVisible, INITIAL_UPDATER_STATE, isBusy, updaterReducer, type UpdaterAction, type UpdaterState } from './updaterState';

const UPDATE = { version: '1.2.0', currentVersion: '1.1.12', body: 'Notes', date: null };
const MB = 1024 * 1024;

function play(actions: UpdaterAction[], from: UpdaterState = INITIAL_UPDATER_STATE): UpdaterState[] {
  const seen: UpdaterState[] = [];
  let s = from;
  for (const a of actions) {
    s = updaterReducer(s, a);
    seen.push(s);
  }
  return seen;
}
const progress = (event: UpdaterProgress): UpdaterAction => ({ type: 'progress', event });

describe('the update control', () => {
  it('goes from the check to a restart, with the percentage of what arrived', () => {
    const states = play([
      { type: 'check' },
      { type: 'checked', update: UPDATE },
      { type: 'install' },
      progress({ event: 'Started', data: { contentLength: 3 * MB } }),
      progress({ event: 'Progress', data: { chunkLength: MB } }),
      progress({ event: 'Progress', data: { chunkLength: MB } }),
      progress({ event: 'Progress', data: { chunkLength: MB } }),
      progress({ event: 'Finished' }),
      { type: 'installed' },
    ]);
    expect(states.map((s) => s.status)).toEqual([
      'checking',
      'available',
      'downloading',
      'downloading',
      'downloading',
      'downloading',
      'downloading',
      'installing',
      'ready',
    ]);
    expect(states.slice(4, 7).map((s) => actionLabel(s))).toEqual(['Downloading... 33%', 'Downloading... 67%', 'Downloading... 100%']);
    expect(actionLabel(states[7]!)).toBe('Installing...');
    expect(actionLabel(states[8]!)).toBe('Ready - Restarting...');
    expect(states[1]!.update).toEqual(UPDATE);
  });

  it('shows 0 % until the install starts when the server announced no length', () => {
    const states = play([
      { type: 'checked', update: UPDATE },
      { type: 'install' },
      progress({ event: 'Started', data: { contentLength: null } }),
      progress({ event: 'Progress', data: { chunkLength: 5 * MB } }),
      progress({ event: 'Progress', data: { chunkLength: 5 * MB } }),
      progress({ event: 'Finished' }),
    ]);
    expect(states.map(actionLabel)).toEqual([
      'Download & Install Update',
      'Downloading... 0%',
      'Downloading... 0%',
      'Downloading... 0%',
      'Downloading... 0%',
      'Installing...',
    ]);
    expect(states[4]!.progress.downloaded).toBe(10 * MB);
  });

  it('offers the download again after a failure, starting from zero', () => {
    const [failed, retried] = play([{ type: 'installFailed' }, { type: 'install' }], {
      ...INITIAL_UPDATER_STATE,
      status: 'downloading',
      update: UPDATE,
      open: false,
      progress: { downloaded: 7, contentLength: 10, percentage: 70 },
    });
    expect(failed).toMatchObject({ status: 'failed', open: true });
    expect(actionLabel(failed!)).toBe('Download & Install Update');
    expect(retried).toMatchObject({ status: 'downloading', progress: { downloaded: 0, contentLength: 0, percentage: 0 } });
  });

  it('hides itself when there is nothing to offer or the check failed, and refuses to close while busy', () => {
    const table: Array<[UpdaterState['status'], boolean, boolean]> = [
      ['uptodate', false, false],
      ['checking', true, false],
      ['available', true, false],
      ['downloading', true, true],
      ['installing', true, true],
      ['ready', true, true],
      ['failed', true, false],
      ['error', false, false],
    ];
    for (const [status, visible, busy] of table) {
      expect([status, controlVisible(status), isBusy(status)]).toEqual([status, visible, busy]);
    }
    expect(play([{ type: 'setOpen', open: true }, { type: 'check' }, { type: 'checkFailed' }]).at(-1)).toMatchObject({
      status: 'error',
      open: false,
    });
  });
});
