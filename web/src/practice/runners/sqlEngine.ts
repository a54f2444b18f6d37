// Runs a candidate's SQL script against a fresh copy of the sample database. The SQL runner's
// worker calls this with the loaded engine; tests call it with the same engine under Node.
import type { Database, SqlJsStatic } from 'sql.js';
import { errorText } from '../../bridge';
import { SQL_FIXTURE_SQL } from './fixture';
import { SQL_MAX_ROWS } from './limits';
import { formatScriptOutput, type ResultSet, type SqlCell } from './sqlGrid';
import type { RunOutput } from './types';

function totalChanges(db: Database): number {
  const value = db.exec('SELECT total_changes()')[0]?.values[0]?.[0];
  return typeof value === 'number' ? value : 0;
}

// A fresh copy of the sample database; throws with the engine's message when it cannot be built.
export function sampleDatabase(engine: SqlJsStatic): Database {
  const db = new engine.Database();
  try {
    db.exec(SQL_FIXTURE_SQL);
    return db;
  } catch (error) {
    db.close();
    throw error;
  }
}

// Whether `db` holds today's sample data: the latest signup of a build is always the day before
// the day it was built (SQLite's "now", in UTC like every date of the data).
export function builtToday(db: Database): boolean {
  try {
    return db.exec("SELECT max(signup_date) = date('now', '-1 day') FROM users")[0]?.values[0]?.[0] === 1;
  } catch {
    return false;
  }
}

// The bytes of a built sample database (its file), from which a copy opens far faster than the
// script builds one.
export function sampleImage(db: Database): Uint8Array {
  return db.export();
}

// A copy of the sample database opened from `image`, or null when the image holds another day's
// data or cannot be opened.
export function openSampleImage(engine: SqlJsStatic, image: Uint8Array): Database | null {
  let db: Database | null = null;
  try {
    db = new engine.Database(image);
    if (builtToday(db)) return db;
  } catch {
    // not an image of the sample database: built afresh instead
  }
  db?.close();
  return null;
}

// Runs `code` against `prepared` (a sample database built for this run, which is closed with
// it), or against one built now.
export function runSqlScript(engine: SqlJsStatic, code: string, prepared?: Database): RunOutput {
  let db: Database | null = prepared ?? null;
  try {
    if (!db) {
      try {
        db = sampleDatabase(engine);
      } catch (error) {
        return { ok: false, stdout: '', stderr: `Could not load the sample data: ${errorText(error)}` };
      }
    }
    const before = totalChanges(db);
    const sets: ResultSet[] = [];
    for (const statement of db.iterateStatements(code)) {
      try {
        const columns = statement.getColumnNames();
        if (columns.length === 0) {
          statement.step();
          continue;
        }
        // Only the rows the grid shows are kept; the rest are counted.
        const set: ResultSet = { columns, rows: [], total: 0 };
        while (statement.step()) {
          if (set.rows.length < SQL_MAX_ROWS) set.rows.push(statement.get() as SqlCell[]);
          set.total += 1;
        }
        sets.push(set);
      } finally {
        statement.free();
      }
    }
    return { ok: true, stdout: formatScriptOutput(sets, totalChanges(db) - before), stderr: '' };
  } catch (error) {
    return { ok: false, stdout: '', stderr: errorText(error) };
  } finally {
    db?.close();
  }
}
