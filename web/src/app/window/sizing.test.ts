// The overlay's height between bar and panel, driven by the page's own requests and by the
// window's resize events as the shell sends them (physical pixels).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakePageApi } from '../../bridge/testing/fakePageApi';
import { BAR_HEIGHT, PANEL_HEIGHT } from './sizing';
import { DRAG_COLLAPSE_DELAY_MS, POPOVER_CHECK_DELAY_MS, WindowSizing } from './windowSizing';

type Step =
  | ['expand' | 'collapse']
  | ['resize', number, number] // physical width, height (scale 2)
  | ['restore', number, number]
  | ['popover', boolean];

function setup({ failHeight = false } = {}) {
  const api = new FakePageApi({
    label: 'main',
    commands: {
      'plugin:window|scale_factor': () => 2,
      set_window_height: () => {
        if (failHeight) throw 'the window is gone';
        return null;
      },
      set_window_size: () => null,
    },
  }).install();
  return { api, sizing: new WindowSizing() };
}

async function run(api: FakePageApi, s: WindowSizing, steps: Step[]) {
  await s.startWatcher();
  for (const step of steps) {
    if (step[0] === 'expand') await s.resizeWindow(true);
    else if (step[0] === 'collapse') await s.resizeWindow(false);
    else if (step[0] === 'restore') await s.restoreWindowSize(step[1], step[2]);
    else if (step[0] === 'popover') setPopover(step[1]);
    else api.deliver('window-resized', { label: 'main', width: step[1], height: step[2], scaleFactor: 2 });
  }
}

function setPopover(open: boolean) {
  const existing = document.querySelector('[data-radix-popper-content-wrapper]');
  if (open && !existing) {
    const el = document.createElement('div');
    el.setAttribute('data-radix-popper-content-wrapper', '');
    document.body.appendChild(el);
  } else if (!open) existing?.remove();
}

afterEach(() => {
  document.body.innerHTML = '';
  vi.useRealTimers();
});

describe('the sizing state machine', () => {
  it.each<[string, Step[], number[], { requested: number | null; user: number | null }]>([
    ['expanding asks for the panel height, collapsing for the bar', [['expand'], ['collapse']], [PANEL_HEIGHT, BAR_HEIGHT], { requested: BAR_HEIGHT, user: null }],
    ['a request equal to the pending one is dropped', [['expand'], ['expand']], [PANEL_HEIGHT], { requested: PANEL_HEIGHT, user: null }],
    ['its own resize (within the slack) changes nothing', [['expand'], ['resize', 1350, 1360]], [PANEL_HEIGHT], { requested: PANEL_HEIGHT, user: null }],
    ["a resize to 400 px is the user's: expanding then does nothing", [['resize', 1350, 800], ['expand']], [], { requested: null, user: 400 }],
    [
      '105 px counts as the bar and clears the user height',
      [['resize', 1350, 800], ['resize', 1350, 210], ['expand']],
      [PANEL_HEIGHT],
      { requested: PANEL_HEIGHT, user: null },
    ],
    ['collapsing clears a user height', [['resize', 1350, 800], ['collapse'], ['expand']], [BAR_HEIGHT, PANEL_HEIGHT], { requested: PANEL_HEIGHT, user: null }],
    ['collapsing is held back while a popover is open', [['expand'], ['popover', true], ['collapse']], [PANEL_HEIGHT], { requested: PANEL_HEIGHT, user: null }],
    ["a restored size is the user's", [['restore', 900, 700], ['expand']], [], { requested: 700, user: 700 }],
  ])('%s', async (_name, steps, heights, state) => {
    const { api, sizing } = setup();
    await run(api, sizing, steps);
    expect(api.callsOf('set_window_height').map((a) => a.height)).toEqual(heights);
    expect({ requested: sizing.sizing.requestedHeight, user: sizing.sizing.userHeight }).toEqual(state);
  });

  it("keeps a height the user gave the window by hand when the panel's last size is restored", async () => {
    const { api, sizing } = setup();
    await run(api, sizing, [['resize', 1350, 800], ['restore', 900, 700], ['expand']]);
    expect(api.callsOf('set_window_size')).toEqual([]);
    expect(api.callsOf('set_window_height')).toEqual([]);
    expect({ requested: sizing.sizing.requestedHeight, user: sizing.sizing.userHeight }).toEqual({ requested: null, user: 400 });
    // Back at bar height the stored size is restored again.
    await run(api, sizing, [
      ['resize', 1350, 198],
      ['restore', 900, 700],
    ]);
    expect(api.callsOf('set_window_size')).toEqual([{ width: 900, height: 700 }]);
  });

  it('resets the width only when collapsing', async () => {
    const { api, sizing } = setup();
    await run(api, sizing, [['expand'], ['collapse']]);
    expect(api.callsOf('set_window_height')).toEqual([
      { height: PANEL_HEIGHT, resetWidth: false },
      { height: BAR_HEIGHT, resetWidth: true },
    ]);
  });

  it('puts the pending height back when the request fails, so it can be sent again', async () => {
    const { api, sizing } = setup({ failHeight: true });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await run(api, sizing, [['expand'], ['expand']]);
    expect(api.callsOf('set_window_height')).toHaveLength(2);
    expect(sizing.sizing.requestedHeight).toBeNull();
    expect(error).toHaveBeenCalledWith('Failed to resize window:', 'the window is gone');
    error.mockRestore();
  });

  it('keeps the last expanded size in the panel layout, leaving the other members', async () => {
    localStorage.setItem('panel_layout', JSON.stringify({ chatOpen: true, expandedWidth: 1, expandedHeight: 2 }));
    const { api, sizing } = setup();
    await run(api, sizing, [['resize', 1801, 1300]]);
    expect(JSON.parse(localStorage.getItem('panel_layout')!)).toEqual({ chatOpen: true, expandedWidth: 901, expandedHeight: 650 });
    // A bar-sized window is not an expanded size.
    await run(api, sizing, [['resize', 1350, 198]]);
    expect(JSON.parse(localStorage.getItem('panel_layout')!)).toMatchObject({ expandedHeight: 650 });
    // An unreadable record starts over.
    localStorage.setItem('panel_layout', '{nope');
    await run(api, sizing, [['resize', 1400, 1400]]);
    expect(JSON.parse(localStorage.getItem('panel_layout')!)).toEqual({ expandedWidth: 700, expandedHeight: 700 });
  });

  it('ignores resize events of other windows', async () => {
    const { api, sizing } = setup();
    await sizing.startWatcher();
    api.deliver('window-resized', { label: 'dashboard', width: 1800, height: 1600, scaleFactor: 2 });
    expect(sizing.sizing.userHeight).toBeNull();
  });

  it('subscribes to resizes once per page', async () => {
    const { api, sizing } = setup();
    await Promise.all([sizing.startWatcher(), sizing.startWatcher()]);
    expect(api.listenerCount('window-resized')).toBe(1);
  });
});

describe('automatic collapse', () => {
  let api: FakePageApi;
  let sizing: WindowSizing;
  let unmount: () => void;

  beforeEach(async () => {
    ({ api, sizing } = setup());
    document.body.innerHTML = '<div data-tavelin-drag-region="true"><span id="grip"></span></div><button id="other"></button>';
    unmount = sizing.mount();
    await sizing.startWatcher();
    await sizing.resizeWindow(true);
    await vi.waitFor(() => expect(api.listenerCount('window-move-ended')).toBe(1));
    vi.useFakeTimers();
  });

  afterEach(() => unmount());

  const press = (id: string) => document.getElementById(id)!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
  const release = () => document.body.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
  const heights = () => api.callsOf('set_window_height').map((a) => a.height);

  it('collapses 100 ms after a drag of the handle ends', async () => {
    press('grip');
    release();
    await vi.advanceTimersByTimeAsync(DRAG_COLLAPSE_DELAY_MS - 1);
    expect(heights()).toEqual([PANEL_HEIGHT]);
    await vi.advanceTimersByTimeAsync(1);
    expect(heights()).toEqual([PANEL_HEIGHT, BAR_HEIGHT]);
  });

  it("collapses when the shell says the window manager's move ended, without a mouse-up", async () => {
    press('grip');
    api.deliver('window-move-ended', { label: 'main' });
    await vi.advanceTimersByTimeAsync(DRAG_COLLAPSE_DELAY_MS);
    expect(heights()).toEqual([PANEL_HEIGHT, BAR_HEIGHT]);
    // The mouse-up that may still come later ends nothing more.
    release();
    await vi.advanceTimersByTimeAsync(DRAG_COLLAPSE_DELAY_MS);
    expect(heights()).toEqual([PANEL_HEIGHT, BAR_HEIGHT]);
  });

  it.each([
    ['a click elsewhere', () => (press('other'), release())],
    ['a move of another window', () => (press('other'), api.deliver('window-move-ended', { label: 'dashboard' }))],
    ['a drag while a popover is open', () => (setPopover(true), press('grip'), release())],
  ])('does not collapse after %s', async (_name, act) => {
    act();
    await vi.advanceTimersByTimeAsync(DRAG_COLLAPSE_DELAY_MS * 2);
    expect(heights()).toEqual([PANEL_HEIGHT]);
  });

  it('collapses once the last popover has closed', async () => {
    setPopover(true);
    await vi.advanceTimersByTimeAsync(POPOVER_CHECK_DELAY_MS);
    expect(heights()).toEqual([PANEL_HEIGHT]);
    setPopover(false);
    await vi.advanceTimersByTimeAsync(POPOVER_CHECK_DELAY_MS - 1);
    expect(heights()).toEqual([PANEL_HEIGHT]);
    await vi.advanceTimersByTimeAsync(1);
    expect(heights()).toEqual([PANEL_HEIGHT, BAR_HEIGHT]);
  });

  it('stops watching when its last user goes', async () => {
    unmount();
    press('grip');
    release();
    await vi.advanceTimersByTimeAsync(DRAG_COLLAPSE_DELAY_MS * 2);
    expect(heights()).toEqual([PANEL_HEIGHT]);
    expect(api.listenerCount('window-move-ended')).toBe(0);
  });
});
