import { describe, expect, it } from 'vitest';
import { pageForLabel, selectionMonitorIndex } from './windowPage';

describe('page by window label', () => {
  it.each([
    ['main', 'routed'],
    ['dashboard', 'routed'],
    [null, 'routed'],
    ['', 'routed'],
    ['capture-overlay-0', 'selection'],
    ['capture-overlay-12', 'selection'],
    ['capture-overlay-x', 'selection'],
    ['my-capture-overlay-1', 'routed'],
  ])('%j shows the %s page', (label, page) => {
    expect(pageForLabel(label)).toBe(page);
  });

  it.each([
    ['capture-overlay-0', 0],
    ['capture-overlay-3', 3],
    ['capture-overlay-12', 12],
    ['capture-overlay-x', 0],
    ['capture-overlay-', 0],
    ['capture-overlay-2-extra', 2],
  ])('%j covers monitor %i', (label, index) => {
    expect(selectionMonitorIndex(label)).toBe(index);
  });
});
