// The region-selection page: what a drag sends, and when it cancels instead.
import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakePageApi } from '../../bridge/testing/fakePageApi';
import { Overlay } from './SelectionPage';

function setup({ ratio, capture = () => 'png' }: { ratio?: number; capture?: () => string } = {}) {
  Object.defineProperty(window, 'devicePixelRatio', { value: ratio, configurable: true });
  const api = new FakePageApi({
    label: 'capture-overlay-1',
    commands: { capture_selected_area: capture, close_overlay_window: () => null },
  }).install();
  render(<Overlay monitorIndex={1} />);
  return { api, page: screen.getByTestId('selection-page') };
}

function drag(page: HTMLElement, from: [number, number], to: [number, number]) {
  fireEvent.mouseDown(page, { clientX: from[0], clientY: from[1] });
  fireEvent.mouseMove(page, { clientX: to[0], clientY: to[1] });
  fireEvent.mouseUp(page, { clientX: to[0], clientY: to[1] });
}

afterEach(() => {
  Object.defineProperty(window, 'devicePixelRatio', { value: 1, configurable: true });
  vi.restoreAllMocks();
});

describe('the selection page', () => {
  it.each<[string, number | undefined, [number, number], [number, number], object]>([
    ['scales by a pixel ratio of 2', 2, [10, 20], [110, 70], { x: 20, y: 40, width: 200, height: 100 }],
    ['takes a missing ratio as 1, from any corner', undefined, [110, 70], [10, 20], { x: 10, y: 20, width: 100, height: 50 }],
    ['rounds fractional device pixels', 1.5, [10.4, 0.6], [43.7, 20.6], { x: 16, y: 1, width: 50, height: 30 }],
  ])('%s', async (_name, ratio, from, to, coords) => {
    const { api, page } = setup({ ratio });
    drag(page, from, to);
    await vi.waitFor(() => expect(api.callsOf('capture_selected_area')).toEqual([{ coords, monitorIndex: 1 }]));
    expect(api.callsOf('close_overlay_window')).toEqual([]);
  });

  it.each<[string, (page: HTMLElement) => void]>([
    ['a selection of 9 x 200 CSS px', (page) => drag(page, [0, 0], [9, 200])],
    ['a click without a drag', (page) => drag(page, [50, 50], [50, 50])],
    ['Escape on the body', () => fireEvent.keyDown(document.body, { key: 'Escape' })],
    ['key code 27 on the window', () => fireEvent.keyDown(window, { keyCode: 27 })],
    ['a mouse-down on the cancel button', () => fireEvent.mouseDown(screen.getByRole('button', { name: 'Cancel (ESC)' }))],
  ])('cancels on %s, once', async (_name, act) => {
    const { api, page } = setup({ ratio: 2 });
    act(page);
    fireEvent.keyDown(document, { key: 'Escape' });
    await vi.waitFor(() => expect(api.callsOf('close_overlay_window')).toEqual([{ reason: 'User cancelled' }]));
    expect(api.callsOf('capture_selected_area')).toEqual([]);
  });

  it('stops the Escape key from reaching the page', () => {
    setup();
    const seen = vi.fn();
    document.body.addEventListener('keydown', seen);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    document.body.removeEventListener('keydown', seen);
    expect(seen).not.toHaveBeenCalled();
  });

  it('shows the banner, and the drawn pointer after the first move', () => {
    const { page } = setup();
    expect(screen.getByTestId('selection-banner')).toHaveTextContent('Screen Capture: Click and drag to select area · Press ESC to cancel');
    expect(screen.queryByTestId('selection-pointer')).toBeNull();
    fireEvent.mouseMove(page, { clientX: 40, clientY: 50 });
    expect(screen.getByTestId('selection-pointer')).toHaveStyle({ left: '38px', top: '48px' });
  });

  it('lets the user select again, or cancel, after a failed capture', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { api, page } = setup({
      capture: () => {
        throw 'Invalid selection dimensions';
      },
    });
    drag(page, [0, 0], [50, 50]);
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('Error capturing selected area', 'Invalid selection dimensions'));
    drag(page, [0, 0], [60, 60]);
    await vi.waitFor(() => expect(api.callsOf('capture_selected_area')).toHaveLength(2));
    await vi.waitFor(() => expect(error).toHaveBeenCalledTimes(2));
    fireEvent.keyDown(document, { key: 'Escape' });
    await vi.waitFor(() => expect(api.callsOf('close_overlay_window')).toHaveLength(1));
  });
});
