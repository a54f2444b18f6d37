// What the overlay reports as its hit regions, and when it reports them again.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakePageApi } from '../../bridge/testing/fakePageApi';
import { resetHitRegionSignature, startHitRegionReporting } from './hitRegionReporter';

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

// The page's intersection observers, driven by the test: `report` delivers what the web view's
// rendering would after a control's box changed.
class FakeIntersectionObserver {
  static all: FakeIntersectionObserver[] = [];
  readonly targets: Element[] = [];
  disconnected = false;
  constructor(
    private readonly callback: IntersectionObserverCallback,
    readonly options: IntersectionObserverInit,
  ) {
    FakeIntersectionObserver.all.push(this);
  }
  static watching(el: Element): FakeIntersectionObserver[] {
    return FakeIntersectionObserver.all.filter((o) => !o.disconnected && o.targets.includes(el));
  }
  observe(el: Element) {
    this.targets.push(el);
  }
  unobserve() {}
  disconnect() {
    this.disconnected = true;
  }
  takeRecords() {
    return [];
  }
  report(el: Element) {
    const boundingClientRect = el.getBoundingClientRect();
    this.callback([{ target: el, boundingClientRect, intersectionRatio: 0.5, isIntersecting: true } as unknown as IntersectionObserverEntry], this as never);
  }
}

const realIntersectionObserver = window.IntersectionObserver;
function fakeIntersections() {
  FakeIntersectionObserver.all = [];
  window.IntersectionObserver = FakeIntersectionObserver as unknown as typeof IntersectionObserver;
}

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
  window.IntersectionObserver = realIntersectionObserver;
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

  it('re-measures a control that moved with no change any other observer sees, when its place reports it', async () => {
    fakeIntersections();
    const page = api();
    const control = add('<button data-overlay-interactive></button>', [10.4, 10, 30, 30]);
    start();
    const [watcher] = FakeIntersectionObserver.watching(control);
    // Its root is the control's own box, on whole pixels around it (the view here is 0 by 0).
    expect(watcher?.options.rootMargin).toBe('-10px 41px 40px -10px');
    expect(watcher?.options.threshold).toContain(1);

    // The first report of an observer, with the box where it was measured: nothing to do.
    watcher!.report(control);
    await nextFrame();
    expect(page.callsOf('set_overlay_hit_regions')).toHaveLength(1);

    // The box moved by layout alone.
    place(control, [50, 10, 30, 30]);
    watcher!.report(control);
    await nextFrame();
    expect(page.callsOf('set_overlay_hit_regions').at(-1)?.regions).toEqual([[48, 8, 34, 34]]);
    // The new place is watched instead of the old one.
    expect(watcher!.disconnected).toBe(true);
    expect(FakeIntersectionObserver.watching(control).map((o) => o.options.rootMargin)).toEqual(['-10px 80px 40px -50px']);
  });

  it('re-measures after a scroll anywhere in the page', async () => {
    const page = api();
    const list = add('<div></div>', [0, 0, 200, 100]);
    const control = add('<button data-overlay-interactive></button>', [10, 60, 30, 30], list);
    start();
    place(control, [10, 20, 30, 30]);
    list.dispatchEvent(new Event('scroll'));
    await nextFrame();
    expect(page.callsOf('set_overlay_hit_regions').at(-1)?.regions).toEqual([[8, 18, 34, 34]]);
  });

  it('stops watching when told: places, scrolls and the DOM no longer measure', async () => {
    fakeIntersections();
    const page = api();
    const control = add('<button data-overlay-interactive></button>', [10, 10, 30, 30]);
    const r = start();
    const [watcher] = FakeIntersectionObserver.watching(control);
    r.stop();
    expect(FakeIntersectionObserver.watching(control)).toEqual([]);
    place(control, [90, 10, 30, 30]);
    watcher!.report(control);
    document.dispatchEvent(new Event('scroll'));
    control.style.left = '90px';
    await nextFrame();
    expect(page.callsOf('set_overlay_hit_regions')).toHaveLength(1);
  });

  it('runs no timer and asks for no animation frame while nothing changes', async () => {
    vi.useFakeTimers();
    fakeIntersections();
    api();
    add('<button data-overlay-interactive></button>', [10, 10, 30, 30]);
    const frames = vi.spyOn(window, 'requestAnimationFrame');
    start();
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(vi.getTimerCount()).toBe(0);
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
