// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { cellText, formatResultGrid, formatScriptOutput, type SqlCell } from './sqlGrid';

const rows = (n: number): SqlCell[][] => Array.from({ length: n }, (_, i) => [i + 1, `name ${i + 1}`]);

describe('result grids', () => {
  it.each([
    [null, 'NULL'],
    [new Uint8Array([1, 2, 3]), '<blob 3 B>'],
    [new Uint8Array(0), '<blob 0 B>'],
    [42, '42'],
    [2.5, '2.5'],
    ['x'.repeat(40), 'x'.repeat(40)],
    ['y'.repeat(41), `${'y'.repeat(39)}…`],
  ])('shows %j as %j', (value, text) => {
    expect(cellText(value as SqlCell)).toBe(text);
  });

  it('pads columns to the widest cell, two blanks apart, with nothing trailing', () => {
    const grid = formatResultGrid({
      columns: ['id', 'email'],
      rows: [
        [1, null],
        [22, 'a@b.c'],
      ],
      total: 2,
    });
    expect(grid).toBe(['id  email', '--  -----', '1   NULL', '22  a@b.c', '(2 rows)'].join('\n'));
  });

  it('says "row" for one and "rows" for none', () => {
    expect(
      formatResultGrid({ columns: ['n'], rows: [[7]], total: 1 })
        .split('\n')
        .at(-1),
    ).toBe('(1 row)');
    expect(formatResultGrid({ columns: ['user_id', 'total'], rows: [], total: 0 })).toBe('user_id  total\n-------  -----\n(0 rows)');
  });

  it('shows the first 50 of 120 rows and says so', () => {
    const lines = formatResultGrid({ columns: ['id', 'name'], rows: rows(120), total: 120 }).split('\n');
    expect(lines).toHaveLength(2 + 50 + 1);
    expect(lines[51]).toBe('50  name 50');
    expect(lines.at(-1)).toBe('(120 rows, showing the first 50)');
  });

  it('numbers several result sets and leaves a line between them', () => {
    const one = { columns: ['a'], rows: [[1]], total: 1 };
    expect(formatScriptOutput([one, one], 0)).toBe('-- result 1\na\n-\n1\n(1 row)\n\n-- result 2\na\n-\n1\n(1 row)');
    expect(formatScriptOutput([one], 0)).toBe('a\n-\n1\n(1 row)');
  });

  it('without a result set, says what changed', () => {
    expect(formatScriptOutput([], 3)).toBe('3 row(s) changed, no result set. Add a SELECT to see rows.');
    expect(formatScriptOutput([], 0)).toBe('Statement ran, no result set. Add a SELECT to see rows.');
  });
});
