import { describe, expect, it } from 'vitest';
import { plateOpacity, readThemeChoice, readTransparency, themeVariables } from './themeMath';

describe('theme variables', () => {
  it.each([
    [0, false, { '--opacity': '1', '--backdrop-blur': 'blur(14px)', '--panel-backdrop': 'blur(14px)', '--text-halo-strength': '0.000' }],
    [0, true, { '--opacity': '1', '--backdrop-blur': 'blur(14px)', '--panel-backdrop': 'blur(14px)', '--text-halo-strength': '0.000' }],
    [100, true, { '--opacity': '0', '--backdrop-blur': 'none', '--panel-backdrop': 'brightness(0.500) contrast(1.150)', '--text-halo-strength': '1.000' }],
    [100, false, { '--opacity': '0', '--backdrop-blur': 'none', '--panel-backdrop': 'brightness(1.700) contrast(1.150)', '--text-halo-strength': '1.000' }],
    [
      10,
      false,
      { '--opacity': '0.9', '--backdrop-blur': 'blur(13px)', '--panel-backdrop': 'blur(13px) brightness(1.070) contrast(1.015)', '--text-halo-strength': '0.120' },
    ],
    [
      50,
      true,
      { '--opacity': '0.5', '--backdrop-blur': 'blur(7px)', '--panel-backdrop': 'blur(7px) brightness(0.750) contrast(1.075)', '--text-halo-strength': '0.600' },
    ],
    // Halo strength stops at 1 from 84 % on.
    [
      90,
      false,
      { '--opacity': '0.1', '--backdrop-blur': 'blur(1px)', '--panel-backdrop': 'blur(1px) brightness(1.630) contrast(1.135)', '--text-halo-strength': '1.000' },
    ],
  ])('transparency %i (dark %s)', (t, dark, expected) => {
    expect(themeVariables(t, dark)).toEqual(expected);
  });

  // The plate covers what the page cannot blur: nearly all of it at the default, none at 100 %.
  it.each([
    [0, 1],
    [10, 0.99],
    [50, 0.75],
    [95, 0.098],
    [100, 0],
  ])('transparency %i leaves a plate of opacity %d', (t, expected) => {
    expect(plateOpacity(t)).toBe(expected);
  });

  it.each([
    [null, 10],
    ['0', 0],
    ['100', 100],
    ['55', 55],
    ['101', 10],
    ['-1', 10],
    ['12.5', 10],
    ['abc', 10],
  ])('stored transparency %j reads as %i', (stored, expected) => {
    expect(readTransparency(stored)).toBe(expected);
  });

  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    [null, 'system'],
    ['blue', 'system'],
  ])('stored theme %j reads as %s', (stored, expected) => {
    expect(readThemeChoice(stored)).toBe(expected);
  });
});
