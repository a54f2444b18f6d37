import { renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { FakePageApi } from '../../bridge/testing/fakePageApi';
import { useAppIconEvents } from './useAppIconEvents';

describe('the app icon events', () => {
  it.each([
    [true, [{ visible: false }, { visible: true }]],
    [false, [{ visible: true }]],
  ])('with privacy mode %s, hide and show give %j', async (privacy, calls) => {
    const api = new FakePageApi({ label: 'dashboard', commands: { set_app_icon_visibility: () => null } }).install();
    renderHook(() => useAppIconEvents(privacy));
    await waitFor(() => expect(api.listenerCount('handle-app-icon-on-show')).toBe(1));
    api.deliver('handle-app-icon-on-hide', null);
    api.deliver('handle-app-icon-on-show', null);
    await waitFor(() => expect(api.callsOf('set_app_icon_visibility')).toEqual(calls));
  });
});
