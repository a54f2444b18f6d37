// Query results as the console shows them: a plain-text grid per result set.
import { SQL_MAX_CELL_CHARS, SQL_MAX_ROWS } from './limits';

export type SqlCell = number | string | Uint8Array | null;

// The columns of one statement, its first rows (at most SQL_MAX_ROWS) and how many it had.
export interface ResultSet {
  columns: string[];
  rows: SqlCell[][];
  total: number;
}

export function cellText(value: SqlCell | undefined): string {
  if (value === null || value === undefined) return 'NULL';
  if (value instanceof Uint8Array) return `<blob ${value.byteLength} B>`;
  const text = String(value);
  return text.length > SQL_MAX_CELL_CHARS ? `${text.slice(0, SQL_MAX_CELL_CHARS - 1)}…` : text;
}

export function formatResultGrid({ columns, rows, total }: ResultSet): string {
  const shown = rows.slice(0, SQL_MAX_ROWS).map((row) => columns.map((_, i) => cellText(row[i])));
  const widths = columns.map((name, i) => Math.max(name.length, ...shown.map((cells) => cells[i]?.length ?? 0)));
  const line = (cells: string[]) =>
    cells
      .map((cell, i) => cell.padEnd(widths[i] ?? 0))
      .join('  ')
      .trimEnd();
  const footer = `(${total} ${total === 1 ? 'row' : 'rows'}${total > SQL_MAX_ROWS ? `, showing the first ${SQL_MAX_ROWS}` : ''})`;
  return [line(columns), line(widths.map((w) => '-'.repeat(w))), ...shown.map(line), footer].join('\n');
}

// What a whole script printed: its result sets, or what it changed when it had none.
export function formatScriptOutput(sets: readonly ResultSet[], changedRows: number): string {
  if (sets.length === 0) {
    return changedRows > 0 ? `${changedRows} row(s) changed, no result set. Add a SELECT to see rows.` : 'Statement ran, no result set. Add a SELECT to see rows.';
  }
  if (sets.length === 1) return formatResultGrid(sets[0] as ResultSet);
  return sets.map((set, i) => `-- result ${i + 1}\n${formatResultGrid(set)}`).join('\n\n');
}
