import { describe, expect, it } from 'vitest';
import { selectionMonitorIndex, windowKind } from './windowPage';

describe('root by window label', () => {
  it.each([
    ['main', 'overlay'],
    ['dashboard', 'dashboard'],
    [null, 'overlay'],
    ['', 'overlay'],
    ['automation-1', 'overlay'],
    ['Dashboard', 'overlay'],
    ['capture-overlay-0', 'selection'],
    ['capture-overlay-2', 'selection'],
    ['capture-overlay-x', 'selection'],
    ['my-capture-overlay-1', 'overlay'],
  ])('%j shows the %s root', (label, kind) => {
    expect(windowKind(label)).toBe(kind);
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
