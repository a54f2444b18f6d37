// The five replicated tables as the "sync" exchange sees them: which local columns each wire
// field maps to, the value each field must have, and the SQL that reads dirty rows, stores
// received ones and acknowledges sent ones. Every identifier in that SQL comes from these
// constant tables; a received row only ever supplies bound values, and only for the fields
// listed here (anything else it carries is ignored).
import type { SqlValue } from '../db';

export type AdapterName = 'conversations' | 'messages' | 'memories' | 'personas' | 'kv';

// text: a string; json: a string, or a list/object stored as its JSON text; int: a finite
// number; vector: on the wire, a JSON array of numbers as text, as `json` (what every device and
// the server exchange); stored as a BLOB of 32-bit floats (`vector_from_json` on the way in,
// `vector_to_json` on the way out; a value that is no vector is kept and sent as it came).
type FieldType = 'text' | 'json' | 'int' | 'vector';

interface Field {
  wire: string;
  column: string;
  type: FieldType;
  // Without a value: null is allowed (nullable), or this default applies; 'clock' = the row's
  // clock, 'now' = the current SQLite date-time.
  nullable: boolean;
  fallback?: SqlValue | 'clock' | 'now';
}

export interface Adapter {
  name: AdapterName;
  table: string;
  key: string;
  clock: string;
  fields: readonly Field[];
  // Extra columns a new row gets that the wire does not carry.
  insertExtra?: { column: string; sql: string };
  // Columns a received row must not overwrite on an existing row.
  keepOnUpdate?: readonly string[];
  // The row this one belongs to (a foreign key): it cannot be stored before its parent is.
  parent?: { column: string; adapter: AdapterName };
}

const f = (wire: string, type: FieldType, nullable: boolean, fallback?: Field['fallback'], column = wire): Field => ({
  wire,
  column,
  type,
  nullable,
  fallback,
});

export const ADAPTERS: readonly Adapter[] = [
  {
    name: 'conversations',
    table: 'conversations',
    key: 'id',
    clock: 'updated_at',
    fields: [
      f('id', 'text', false),
      f('title', 'text', false, ''),
      f('created_at', 'int', false, 'clock'),
      f('updated_at', 'int', false),
      f('deleted_at', 'int', true, null),
    ],
  },
  {
    name: 'messages',
    table: 'messages',
    key: 'id',
    clock: 'updated_at',
    fields: [
      f('id', 'text', false),
      f('conversation_id', 'text', true, null),
      f('role', 'text', false, 'user'),
      f('content', 'text', false, ''),
      f('timestamp', 'int', false, 'clock'),
      f('attached_files', 'json', true, null),
      f('meta', 'json', true, null),
      f('updated_at', 'int', false),
      f('deleted_at', 'int', true, null),
    ],
    parent: { column: 'conversation_id', adapter: 'conversations' },
  },
  {
    name: 'memories',
    table: 'memories',
    key: 'id',
    clock: 'updated_at',
    fields: [
      f('id', 'text', false),
      f('kind', 'text', false, 'file'),
      f('content', 'text', false, ''),
      f('source', 'text', true, null),
      f('source_label', 'text', true, null),
      f('embedding', 'vector', true, null),
      f('created_at', 'int', false, 'clock'),
      f('session_id', 'text', true, null),
      f('updated_at', 'int', false),
      f('deleted_at', 'int', true, null),
    ],
  },
  {
    name: 'personas',
    table: 'system_prompts',
    key: 'sync_id',
    clock: 'sync_updated_at',
    fields: [
      f('id', 'text', false, undefined, 'sync_id'),
      f('name', 'text', false, ''),
      f('prompt', 'text', false, ''),
      f('created_at', 'text', false, 'now'),
      f('updated_at', 'int', false, undefined, 'sync_updated_at'),
      f('deleted_at', 'int', true, null),
    ],
    // The local integer id is the table's own; the local text times are this device's.
    insertExtra: { column: 'updated_at', sql: "datetime('now')" },
    keepOnUpdate: ['created_at'],
  },
  {
    name: 'kv',
    table: 'synced_kv',
    key: 'key',
    clock: 'updated_at',
    fields: [f('id', 'text', false, undefined, 'key'), f('value', 'text', true, null), f('updated_at', 'int', false), f('deleted_at', 'int', true, null)],
  },
];

export function adapterNamed(name: string): Adapter | undefined {
  return ADAPTERS.find((a) => a.name === name);
}

function clockField(a: Adapter): Field {
  return a.fields.find((x) => x.column === a.clock)!;
}

function keyField(a: Adapter): Field {
  return a.fields.find((x) => x.column === a.key)!;
}

// The dirty rows of an adapter with the wire's field names, in the order they were written (the
// server keeps and gives back rows in the order it receives them: the chunks of a document then
// arrive on another device in their order). A missing clock goes out as 0, so the server can take
// the row (and the acknowledgement can match it).
export function dirtyRowsSql(a: Adapter): string {
  const cols = a.fields.map((x) => {
    if (x.column === a.clock) return `COALESCE(${x.column}, 0) AS ${x.wire}`;
    if (x.type === 'vector') return `vector_to_json(${x.column}) AS ${x.wire}`;
    return x.column === x.wire ? x.column : `${x.column} AS ${x.wire}`;
  });
  return `SELECT ${cols.join(', ')} FROM ${a.table} WHERE dirty = 1 AND ${a.key} IS NOT NULL ORDER BY rowid`;
}

export type WireRow = Record<string, unknown>;

export interface CheckedRow {
  key: string;
  clock: number;
  // One value per field, in field order; 'now' stands for the current SQLite date-time.
  values: Array<SqlValue | typeof NOW>;
}

export const NOW = Symbol('now');

function finite(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

// The row's values in field order, or the reason it cannot be stored.
export function checkRow(a: Adapter, row: unknown): CheckedRow | string {
  if (!row || typeof row !== 'object' || Array.isArray(row)) return 'not an object';
  const r = row as WireRow;
  const given = r[keyField(a).wire];
  // A key is text; a number stands for its decimal text. Anything else is no key.
  const key = finite(given) ? String(given) : given;
  if (typeof key !== 'string' || key.length === 0) return 'no id';
  const clock = r[clockField(a).wire];
  if (!finite(clock)) return 'no numeric clock';
  const values: CheckedRow['values'] = [];
  for (const field of a.fields) {
    let v = field === keyField(a) ? key : r[field.wire];
    if (v === undefined || v === null) {
      if (v === null && field.nullable) {
        values.push(null);
        continue;
      }
      if (field.fallback === undefined) return `no ${field.wire}`;
      if (field.fallback === 'clock') values.push(clock);
      else if (field.fallback === 'now') values.push(NOW);
      else values.push(field.fallback);
      continue;
    }
    if (field.type === 'int') {
      if (!finite(v)) return `${field.wire} is not a number`;
    } else if (field.type === 'json' || field.type === 'vector') {
      if (typeof v === 'object') v = JSON.stringify(v);
      else if (typeof v !== 'string') return `${field.wire} is not text`;
    } else if (typeof v !== 'string') {
      return `${field.wire} is not text`;
    }
    values.push(v as SqlValue);
  }
  return { key, clock, values };
}

// A printable name for a received row's id, whatever the server put there.
export function describeId(row: unknown): string {
  const id = row && typeof row === 'object' ? (row as WireRow).id : undefined;
  if (typeof id === 'string') return id.length > 80 ? `${id.slice(0, 80)}…` : id;
  if (typeof id === 'number' || typeof id === 'boolean' || id === null || id === undefined) return String(id);
  return `(${Array.isArray(id) ? 'a list' : 'an object'})`;
}

// The row with its clock set to `clock` (the fields that default to the clock keep theirs).
export function withClock(a: Adapter, row: CheckedRow, clock: number): CheckedRow {
  const at = a.fields.findIndex((x) => x.column === a.clock);
  const values = [...row.values];
  values[at] = clock;
  return { ...row, clock, values };
}

// The parent key a checked row names, or null when it names none.
export function parentKey(a: Adapter, row: CheckedRow): string | null {
  if (!a.parent) return null;
  const at = a.fields.findIndex((x) => x.column === a.parent!.column);
  const v = row.values[at];
  return typeof v === 'string' ? v : null;
}

// A multi-row upsert of `count` checked rows: a new row is stored clean; an existing one takes
// every received column and is marked clean, but only when the received clock is at least the
// local one (a missing local clock counts as 0; ties go to the received row).
export function upsertSql(a: Adapter, rows: readonly CheckedRow[]): { sql: string; values: SqlValue[] } {
  const columns = a.fields.map((x) => x.column);
  const extra = a.insertExtra;
  const values: SqlValue[] = [];
  const tuples = rows.map((row) => {
    const parts: string[] = row.values.map((v, i) => {
      if (v === NOW) return "datetime('now')";
      values.push(v);
      return a.fields[i]!.type === 'vector' ? 'vector_from_json(?)' : '?';
    });
    if (extra) parts.push(extra.sql);
    parts.push('0');
    return `(${parts.join(', ')})`;
  });
  const insertCols = [...columns, ...(extra ? [extra.column] : []), 'dirty'];
  const updates = columns.filter((c) => c !== a.key && !(a.keepOnUpdate ?? []).includes(c)).map((c) => `${c} = excluded.${c}`);
  updates.push('dirty = 0');
  const sql =
    `INSERT INTO ${a.table} (${insertCols.join(', ')}) VALUES ${tuples.join(', ')} ` +
    `ON CONFLICT (${a.key}) DO UPDATE SET ${updates.join(', ')} ` +
    `WHERE excluded.${a.clock} >= COALESCE(${a.table}.${a.clock}, 0)`;
  return { sql, values };
}

// Clears the dirty flag of sent rows that are still exactly as sent: same key, same clock, and
// still dirty. A row changed again meanwhile has a new clock and stays dirty.
export function ackSql(a: Adapter, sent: ReadonlyArray<{ key: string; clock: number }>): { sql: string; values: SqlValue[] } {
  const values: SqlValue[] = [];
  for (const s of sent) values.push(s.key, s.clock);
  const tuples = sent.map(() => '(?, ?)').join(', ');
  return {
    sql: `UPDATE ${a.table} SET dirty = 0 WHERE dirty = 1 AND (${a.key}, COALESCE(${a.clock}, 0)) IN (VALUES ${tuples})`,
    values,
  };
}

// The key and clock of a row as it went out.
export function sentIdentity(a: Adapter, row: WireRow): { key: string; clock: number } | null {
  const key = row[keyField(a).wire];
  const clock = row[clockField(a).wire];
  if (typeof key !== 'string' || !finite(clock)) return null;
  return { key, clock };
}
