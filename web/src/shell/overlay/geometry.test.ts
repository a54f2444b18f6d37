import { describe, expect, it } from 'vitest';
import { hitRects, hitSignature, selectionToCoords, spanBox } from './geometry';

describe('selection to monitor coordinates', () => {
  it('scales by the device pixel ratio and rounds', () => {
    expect(selectionToCoords({ left: 10, top: 20, width: 100, height: 50 }, 2)).toEqual({
      x: 20,
      y: 40,
      width: 200,
      height: 100,
    });
    expect(selectionToCoords({ left: 10.4, top: 0.6, width: 33.3, height: 20 }, 1.5)).toEqual({
      x: 16,
      y: 1,
      width: 50,
      height: 30,
    });
  });

  it.each([undefined, 0, -1])('treats a missing ratio (%j) as 1', (dpr) => {
    expect(selectionToCoords({ left: 1, top: 2, width: 30, height: 40 }, dpr)).toEqual({ x: 1, y: 2, width: 30, height: 40 });
  });

  it.each([[{ left: 0, top: 0, width: 9, height: 200 }], [{ left: 0, top: 0, width: 200, height: 9.9 }], [{ left: 0, top: 0, width: 0, height: 0 }]])(
    'cancels a box under 10 CSS px in either direction: %j',
    (box) => {
      expect(selectionToCoords(box, 2)).toBeNull();
    },
  );

  it('spans a box from any two corners', () => {
    expect(spanBox(50, 60, 10, 20)).toEqual({ left: 10, top: 20, width: 40, height: 40 });
    expect(spanBox(10, 60, 50, 20)).toEqual({ left: 10, top: 20, width: 40, height: 40 });
  });
});

describe('hit rectangles', () => {
  it('adds the margin, rounds, skips empty boxes, and signs the list', () => {
    const rects = hitRects([
      { left: 8.4, top: 8.6, width: 658.5, height: 56 },
      { left: 100, top: 100, width: 0, height: 20 },
      { left: 5, top: 5, width: 10, height: -1 },
    ]);
    expect(rects).toEqual([[6, 7, 663, 60]]);
    expect(hitSignature(rects)).toBe('6,7,663,60');
    expect(hitSignature([])).toBe('');
    expect(
      hitSignature([
        [1, 2, 3, 4],
        [5, 6, 7, 8],
      ]),
    ).toBe('1,2,3,4;5,6,7,8');
  });
});
