import { afterEach, describe, expect, it, vi } from 'vitest';
import { chosenFamily, fontFamilies, settleFontStack } from './fontStack';

const STACK = `system-ui, -apple-system, 'Segoe UI', Roboto, "Helvetica Neue", Arial, sans-serif`;

describe('the families of a font stack', () => {
  it.each([
    [STACK, ['system-ui', '-apple-system', "'Segoe UI'", 'Roboto', '"Helvetica Neue"', 'Arial', 'sans-serif']],
    [`'A, B', C`, [`'A, B'`, 'C']],
    [' Arial ', ['Arial']],
    ['', []],
  ])('%s', (value, families) => {
    expect(fontFamilies(value)).toEqual(families);
  });
});

describe('the family the stack renders with', () => {
  // Widths of the probe text: a family that is not installed renders in the default font.
  const DEFAULT = 464.64;
  const widths =
    (installed: Record<string, number>, defaultWidth = DEFAULT) =>
    (value: string) => {
      const first = fontFamilies(value).find((f) => f in installed || f === 'sans-serif');
      return first && first in installed ? installed[first]! : defaultWidth;
    };
  const families = fontFamilies(STACK);

  it.each([
    // Only Arial's stand-in is there: it is what the stack shows.
    ['the first installed family', { Arial: 417.8 }, DEFAULT, 'Arial'],
    ['an earlier installed family', { Roboto: 430.1, Arial: 417.8 }, DEFAULT, 'Roboto'],
    // Nothing installed: the first name is missing too, so putting it first changes nothing.
    ['the first name when nothing is installed', {}, DEFAULT, 'system-ui'],
    // The default font is as wide as Arial's stand-in: a missing name before it is as good.
    ['a missing name when the default font is as wide', { Arial: 417.8 }, 417.8, 'system-ui'],
  ])('takes %s', (_what, installed, defaultWidth, chosen) => {
    expect(chosenFamily(families, widths(installed, defaultWidth))).toBe(chosen);
  });
});

describe('settling the page font stack', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    document.documentElement.style.removeProperty('--font-sans');
    document.documentElement.style.removeProperty('--test-font');
  });

  function measureAs(installed: Record<string, number>) {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const first = fontFamilies(this.style.fontFamily).find((f) => f.replace(/["']/g, '') in installed || f === 'sans-serif');
      const width = first ? (installed[first.replace(/["']/g, '')] ?? 464.64) : 464.64;
      return { width, height: 16, top: 0, left: 0, right: width, bottom: 16, x: 0, y: 0, toJSON: () => ({}) };
    });
  }

  it('puts the family the page renders with in front, and leaves nothing behind', () => {
    document.documentElement.style.setProperty('--test-font', STACK);
    measureAs({ Arial: 417.8 });
    settleFontStack(document, '--test-font');
    expect(document.documentElement.style.getPropertyValue('--test-font')).toBe(`Arial, ${STACK}`);
    expect(document.body.children).toHaveLength(0);
  });

  it('leaves a stack alone whose first family is the one shown, or that names one family', () => {
    document.documentElement.style.setProperty('--test-font', STACK);
    measureAs({ 'system-ui': 400, Arial: 417.8 });
    settleFontStack(document, '--test-font');
    expect(document.documentElement.style.getPropertyValue('--test-font')).toBe(STACK);
    document.documentElement.style.setProperty('--test-font', 'Arial');
    settleFontStack(document, '--test-font');
    expect(document.documentElement.style.getPropertyValue('--test-font')).toBe('Arial');
  });
});
