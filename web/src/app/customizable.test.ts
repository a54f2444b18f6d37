// The stored window settings: what a stored record reads as, and which records are written back.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakePageApi } from '../bridge/testing/fakePageApi';
import { applyCustomizable, DEFAULT_CUSTOMIZABLE_STATE, getCustomizableState, loadCustomizableState, mergeCustomizable } from './customizable';

const D = DEFAULT_CUSTOMIZABLE_STATE;

afterEach(() => vi.restoreAllMocks());

describe('the customizable record', () => {
  it.each<[string, unknown, object]>([
    ['nothing stored', null, D],
    [
      'a whole record',
      { privacyMode: { isEnabled: true }, alwaysOnTop: { isEnabled: false }, autostart: { isEnabled: false }, cursor: { type: 'auto' } },
      {
        privacyMode: { isEnabled: true },
        alwaysOnTop: { isEnabled: false },
        autostart: { isEnabled: false },
        cursor: { type: 'auto' },
      },
    ],
    ['an empty member', { privacyMode: {}, alwaysOnTop: { isEnabled: false } }, { ...D, alwaysOnTop: { isEnabled: false } }],
    ['a flag that is not a bool', { alwaysOnTop: { isEnabled: 'yes' }, privacyMode: { isEnabled: 1 } }, D],
    ['a member that is a bare value', { autostart: true, cursor: 'auto' }, D],
    ['an unknown cursor type', { cursor: { type: 'crosshair' } }, D],
    ['an array', [1, 2], D],
  ])('%s', (_name, stored, expected) => {
    expect(mergeCustomizable(stored, 'macos')).toEqual(expected);
  });

  // Linux has no drawn pointer: its default is the first choice it supports, and a stored
  // "invisible" (from before, or from another platform's defaults) reads as that.
  it.each<['linux' | 'windows', string, string, unknown]>([
    ['linux', 'nothing stored', 'default', null],
    ['linux', 'a stored invisible', 'default', { cursor: { type: 'invisible' } }],
    ['linux', 'a stored auto', 'auto', { cursor: { type: 'auto' } }],
    ['linux', 'an unknown type', 'default', { cursor: { type: 'crosshair' } }],
    ['windows', 'a stored invisible', 'invisible', { cursor: { type: 'invisible' } }],
    ['windows', 'nothing stored', 'invisible', null],
  ])('on %s, %s reads as the cursor %s', (platform, _name, type, stored) => {
    expect(mergeCustomizable(stored, platform).cursor).toEqual({ type });
  });

  it('reads the platform the page runs on', () => {
    // The test page's platform text is empty, which reads as Linux.
    localStorage.setItem('customizable', JSON.stringify({ ...D, cursor: { type: 'invisible' } }));
    expect(getCustomizableState().cursor).toEqual({ type: 'default' });
  });

  it.each<[string, string | null, boolean]>([
    ['nothing stored', null, true],
    ['a record from before start at login', JSON.stringify({ privacyMode: { isEnabled: true } }), true],
    ['a record with a member of the wrong shape', JSON.stringify({ ...D, alwaysOnTop: {} }), true],
    ['a whole record', JSON.stringify({ ...D, privacyMode: { isEnabled: true } }), false],
  ])('loading %s writes back: %s', (_name, text, rewritten) => {
    if (text !== null) localStorage.setItem('customizable', text);
    const state = loadCustomizableState();
    const after = localStorage.getItem('customizable');
    if (rewritten) expect(JSON.parse(after!)).toEqual(state);
    else expect(after).toBe(text);
  });

  it('sends commands the back end can read even from a damaged record', async () => {
    localStorage.setItem('customizable', JSON.stringify({ privacyMode: {}, alwaysOnTop: {}, autostart: {}, cursor: {} }));
    const api = new FakePageApi({
      label: 'main',
      commands: { set_app_icon_visibility: () => null, set_always_on_top: () => null, set_window_content_protected: () => null },
    }).install();
    await applyCustomizable(loadCustomizableState());
    expect(api.callsOf('set_always_on_top')).toEqual([{ enabled: true }]);
    expect(api.callsOf('set_window_content_protected')).toEqual([{ protected: false }]);
  });
});
