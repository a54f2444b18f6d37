// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { bubblePosition, ringBox, type Box, type Placement } from './spotlight';

const VIEW = { width: 1200, height: 800 };
const box = (left: number, top: number, width = 100, height = 40): Box => ({ left, top, width, height });

describe('placing the spotlight bubble (340 wide, 240 high until measured)', () => {
  it.each<[string, Box | null, Placement, { left: number; top: number }]>([
    ['no target: centred', null, 'bottom', { left: 430, top: 280 }],
    ['no target with a side asked: centred', null, 'right', { left: 430, top: 280 }],
    ['room below: 14 below, at the left edge', box(300, 100), 'bottom', { left: 300, top: 154 }],
    ['near the bottom edge: 14 above', box(300, 700), 'bottom', { left: 300, top: 446 }],
    ['above asked and room above', box(300, 400), 'top', { left: 300, top: 146 }],
    ['above asked, no room above: below', box(300, 100), 'top', { left: 300, top: 154 }],
    ['no room either way: below, held inside the bottom', box(300, 150, 100, 500), 'bottom', { left: 300, top: 548 }],
    ['near the right edge: pulled inside', box(1150, 100, 40), 'bottom', { left: 848, top: 154 }],
    ['at the left edge: kept 12 inside', box(2, 100), 'bottom', { left: 12, top: 154 }],
    ['right with room: 14 to the right', box(20, 300, 200), 'right', { left: 234, top: 300 }],
    ['right without room: below', box(900, 300, 200), 'right', { left: 848, top: 354 }],
    ['right of a target near the top: top kept 12 inside', box(20, 4, 200), 'right', { left: 234, top: 12 }],
    ['right of a target near the bottom: bottom kept 12 inside', box(20, 700, 200), 'right', { left: 234, top: 548 }],
    ['left with room: 14 to the left', box(600, 300), 'left', { left: 246, top: 300 }],
    ['left without room: below', box(200, 300), 'left', { left: 200, top: 354 }],
    ['centre with a target: below it', box(300, 100), 'center', { left: 300, top: 154 }],
  ])('%s', (_case, target, placement, expected) => {
    expect(bubblePosition(target, placement, VIEW)).toEqual(expected);
  });

  it('uses the measured height of the bubble', () => {
    // 100 high fits below a target at 640 (640 + 40 + 14 + 100 = 794 > 788: no), so it goes above.
    expect(bubblePosition(box(300, 640), 'bottom', VIEW, 100)).toEqual({ left: 300, top: 526 });
    expect(bubblePosition(box(300, 600), 'bottom', VIEW, 100)).toEqual({ left: 300, top: 654 });
  });

  it('keeps the bubble at the near edges of a window smaller than itself', () => {
    expect(bubblePosition(box(50, 50), 'bottom', { width: 300, height: 200 })).toEqual({ left: 12, top: 12 });
  });

  it('rings the target 8 outside its box', () => {
    expect(ringBox(box(100, 50, 20, 10))).toEqual({ left: 92, top: 42, width: 36, height: 26 });
  });
});
