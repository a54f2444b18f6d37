// What the overlay reports as its hit regions, and when it reports them again.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakePageApi } from '../../bridge/testing/fakePageApi';
import { HIT_REMEASURE_MS, resetHitRegionSignature, startHitRegionReporting } from './hitRegionReporter';

type Rect = [number, number, number, number];

// An element whose layout box is `rect` (jsdom lays nothing out).
function place(el: Element, rect: Rect) {
  const [left, top, width, height] = rect;
  el.getBoundingClientRect = () => ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON() {} });
}

function add(html: string, rect: Rect, parent: Element = document.body): HTMLElement {
  const t = document.createElement('template');
  t.innerHTML = html;
  const el = t.content.firstElementChild as HTMLElement;
  place(el, rect);
  parent.appendChild(el);
  return el;
}

function popover(rect: Rect): HTMLElement {
  return add('<div data-radix-popper-content-wrapper></div>', rect);
}

const nextFrame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));

function api() {
  return new FakePageApi({ label: 'main', commands: { set_overlay_hit_regions: () => null } }).install();
}

let stop: (() => void) | null = null;
afterEach(() => {
  stop?.();
  stop = null;
  resetHitRegionSignature();
  document.body.innerHTML = '';
  vi.useRealTimers();
});

function start(opacity = 1) {
  const r = startHitRegionReporting(opacity);
  stop = r.stop;
  return r;
}

describe('hit-region measurement', () => {
  it.each<[string, number, () => void, Rect[]]>([
    ['an empty page reports an empty list (all clicks pass through)', 1, () => {}, []],
    [
      'each control with a 2-px margin, rounded first; zero-size ones left out',
      1,
      () => {
        add('<div data-overlay-interactive></div>', [8.4, 8.6, 658.5, 52]);
        add('<button data-overlay-interactive></button>', [100, 100, 0, 20]);
        add('<button data-overlay-interactive></button>', [100, 100, 20, 0]);
      },
      [[6, 7, 663, 56]],
    ],
    [
      'open popovers count as controls',
      0.9,
      () => {
        add('<div data-overlay-interactive></div>', [10, 10, 100, 40]);
        popover([20, 60, 200, 300]);
      },
      [
        [8, 8, 104, 44],
        [18, 58, 204, 304],
      ],
    ],
    [
      'at opacity 0.05 popovers and what lies inside them let clicks through',
      0.05,
      () => {
        add('<div data-overlay-interactive></div>', [10, 10, 100, 40]);
        const p = popover([20, 60, 200, 300]);
        add('<button data-overlay-interactive></button>', [30, 70, 50, 20], p);
      },
      [[8, 8, 104, 44]],
    ],
  ])('%s', (_name, opacity, build, expected) => {
    const page = api();
    build();
    start(opacity);
    expect(page.callsOf('set_overlay_hit_regions')).toEqual([{ regions: expected, forceAll: false }]);
  });

  it('sends a layout once, and again only when it changes', async () => {
    const page = api();
    const bar = add('<div data-overlay-interactive></div>', [10, 10, 100, 40]);
    const r = start();
    r.measure();
    r.measure();
    expect(page.callsOf('set_overlay_hit_regions')).toHaveLength(1);
    place(bar, [10, 10, 120, 40]);
    r.measure();
    expect(page.callsOf('set_overlay_hit_regions').map((a) => a.regions)).toEqual([[[8, 8, 104, 44]], [[8, 8, 124, 44]]]);
  });

  it('re-measures at once when a control appears inside the bar, without any resize', async () => {
    const page = api();
    const bar = add('<div data-overlay-interactive></div>', [10, 10, 100, 40]);
    start();
    await nextFrame();
    // A taller overlay gains a control below the bar; nothing changes the body's size.
    add('<button data-overlay-interactive></button>', [10, 300, 80, 30], bar);
    await Promise.resolve();
    expect(page.callsOf('set_overlay_hit_regions').at(-1)?.regions).toEqual([
      [8, 8, 104, 44],
      [8, 298, 84, 34],
    ]);
  });

  it('measures a second change in the same frame at the next frame', async () => {
    const page = api();
    const bar = add('<div data-overlay-interactive></div>', [10, 10, 100, 40]);
    start();
    await nextFrame();
    place(bar, [20, 10, 100, 40]);
    bar.style.left = '20px';
    await Promise.resolve();
    place(bar, [30, 10, 100, 40]);
    bar.style.left = '30px';
    await Promise.resolve();
    expect(page.callsOf('set_overlay_hit_regions').map((a) => a.regions)).toEqual([[[8, 8, 104, 44]], [[18, 8, 104, 44]]]);
    await nextFrame();
    expect(page.callsOf('set_overlay_hit_regions').at(-1)?.regions).toEqual([[28, 8, 104, 44]]);
  });

  it('re-measures when a control moves by a change of its style, and after a transition', async () => {
    const page = api();
    const control = add('<button data-overlay-interactive></button>', [10, 10, 30, 30]);
    start();
    place(control, [200, 10, 30, 30]);
    control.style.transform = 'translateX(190px)';
    await nextFrame();
    expect(page.callsOf('set_overlay_hit_regions').at(-1)?.regions).toEqual([[198, 8, 34, 34]]);
    place(control, [400, 10, 30, 30]);
    control.dispatchEvent(new Event('transitionend', { bubbles: true }));
    await nextFrame();
    expect(page.callsOf('set_overlay_hit_regions').at(-1)?.regions).toEqual([[398, 8, 34, 34]]);
  });

  it('measures every 300 ms all the same, and stops when told', async () => {
    vi.useFakeTimers();
    const page = api();
    const control = add('<button data-overlay-interactive></button>', [10, 10, 30, 30]);
    const r = start();
    // A change no observer sees (the box moved by layout alone).
    place(control, [50, 10, 30, 30]);
    await vi.advanceTimersByTimeAsync(HIT_REMEASURE_MS);
    expect(page.callsOf('set_overlay_hit_regions')).toHaveLength(2);
    r.stop();
    place(control, [90, 10, 30, 30]);
    await vi.advanceTimersByTimeAsync(HIT_REMEASURE_MS * 3);
    expect(page.callsOf('set_overlay_hit_regions')).toHaveLength(2);
  });

  it('asks for no animation frame while nothing changes, however often the timer measures', async () => {
    vi.useFakeTimers();
    api();
    add('<button data-overlay-interactive></button>', [10, 10, 30, 30]);
    start();
    const frames = vi.spyOn(window, 'requestAnimationFrame');
    await vi.advanceTimersByTimeAsync(HIT_REMEASURE_MS * 10);
    expect(frames).not.toHaveBeenCalled();
  });

  it('sends again after a failed send, at the next measurement', async () => {
    const page = new FakePageApi({
      label: 'main',
      commands: {
        set_overlay_hit_regions: () => {
          throw 'not now';
        },
      },
    }).install();
    add('<div data-overlay-interactive></div>', [10, 10, 100, 40]);
    const r = start();
    expect(page.callsOf('set_overlay_hit_regions')).toHaveLength(1);
    // The failure has come back.
    await new Promise((resolve) => setTimeout(resolve, 0));
    page.handle('set_overlay_hit_regions', () => null);
    r.measure();
    expect(page.callsOf('set_overlay_hit_regions')).toHaveLength(2);
  });
});
