// @vitest-environment node
// What the runner workers run, over the same npm packages the program ships: sql.js with the
// sample database, Pyodide, and the JavaScript sandbox.
import { loadPyodide } from 'pyodide';
import initSqlJs, { type Database, type SqlJsStatic } from 'sql.js';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { SQL_FIXTURE_SQL, SQL_FIXTURE_TABLES, SQL_SCHEMA_BRIEF, SQL_SCHEMA_SUMMARY } from './fixture';
import { runInSandbox } from './jsSandbox';
import { pythonSandbox, type PythonSandbox } from './pythonEngine';
import { builtToday, openSampleImage, runSqlScript, sampleDatabase, sampleImage } from './sqlEngine';

let engine: SqlJsStatic;
beforeAll(async () => {
  engine = await initSqlJs();
});

// The fixture's rows, queried directly.
function query(sql: string): unknown[][] {
  const db = new engine.Database();
  try {
    db.exec(SQL_FIXTURE_SQL);
    return db.exec(sql)[0]?.values ?? [];
  } finally {
    db.close();
  }
}
const one = (sql: string) => query(sql)[0]?.[0];

describe('the sample database', () => {
  it('has the tables, columns and indexes it describes, and nothing of how it was built', () => {
    for (const table of SQL_FIXTURE_TABLES) {
      expect(query(`SELECT name FROM pragma_table_info('${table.name}')`).map((r) => r[0])).toEqual(table.columns);
    }
    expect(query("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name").flat()).toEqual([
      'events_user_ts',
      'orders_created_at',
      'orders_user_id',
    ]);
    expect(query('SELECT name FROM sqlite_temp_master')).toEqual([]);
    expect(SQL_SCHEMA_SUMMARY.split('\n')[0]).toBe('users(id, name, email, country, segment, signup_date)');
    expect(SQL_SCHEMA_BRIEF.split('\n')[5]).toBe('- plans(name, monthly_price): free 0, pro 25, team 80, enterprise 400');
  });

  // The hash table has 3,000 rows: a build that scans it inside a loop over another table does
  // millions of steps, where looking its rows up by number does thousands.
  it('looks the rows of the hash table up by number, never scanning it inside a join', () => {
    const db = new engine.Database();
    const scans: string[] = [];
    try {
      for (const statement of db.iterateStatements(SQL_FIXTURE_SQL)) {
        const text = statement.getSQL();
        for (const [, , , detail] of db.exec(`EXPLAIN QUERY PLAN ${text}`)[0]?.values ?? []) {
          if (/^SCAN _?r\b/.test(String(detail))) scans.push(`${String(detail)} in ${text.trim().slice(0, 60)}`);
        }
        statement.step();
        statement.free();
      }
    } finally {
      db.close();
    }
    expect(scans).toEqual([]);
  });

  it('holds the same rows at every build, dated back from now', () => {
    const snapshot = 'SELECT group_concat(id || name || ifnull(email, "-") || country || segment, ";") FROM users';
    expect(one(snapshot)).toBe(one(snapshot));
    // Today's orders take times before the current minute, so their place in the table moves as
    // the clock does; the rows themselves do not.
    const orders =
      "SELECT sum(n) || count(*) || group_concat(row, ';') FROM (SELECT ifnull(amount, 0) AS n, user_id || ifnull(amount, '-') || status AS row FROM orders ORDER BY row)";
    expect(one(orders)).toBe(one(orders));
    expect(one("SELECT max(signup_date) = date('now', '-1 day') FROM users")).toBe(1);
    expect(one("SELECT min(signup_date) = date('now', '-182 days') FROM users")).toBe(1);
    for (const column of ['orders.created_at', 'events.ts', 'events.ingested_at', 'sessions.started_at', 'sessions.ended_at']) {
      const [table, name] = column.split('.');
      expect(one(`SELECT count(*) FROM ${table} WHERE ${name} > datetime('now')`), column).toBe(0);
    }
  });

  it('users: 122 over six months, four countries, three segments, some without e-mail, a tie on revenue', () => {
    expect(one('SELECT count(*) FROM users')).toBe(122);
    expect(query('SELECT DISTINCT country FROM users ORDER BY 1').flat()).toEqual(['CA', 'DE', 'GB', 'US']);
    expect(query('SELECT DISTINCT segment FROM users ORDER BY 1').flat()).toEqual(['enterprise', 'mid_market', 'smb']);
    expect(one('SELECT count(*) FROM users WHERE email IS NULL')).toBeGreaterThan(0);
    // The two top enterprise accounts of one country have the same paid revenue.
    const top = query(`SELECT u.country, sum(o.amount) AS revenue FROM users u JOIN orders o ON o.user_id = u.id
      WHERE u.segment = 'enterprise' AND o.status = 'paid' GROUP BY u.id ORDER BY revenue DESC LIMIT 2`);
    expect(top[0]).toEqual(top[1]);
  });

  it('orders: about a thousand, mostly recent, a few NULL amounts and big deals, days without any, never before signup', () => {
    const total = one('SELECT count(*) FROM orders') as number;
    expect(total).toBeGreaterThan(900);
    expect(total).toBeLessThan(1100);
    const recent = one("SELECT count(*) FROM orders WHERE created_at >= date('now', '-58 days')") as number;
    expect(recent / total).toBeGreaterThan(0.6);
    const nulls = one('SELECT count(*) FROM orders WHERE amount IS NULL') as number;
    expect(nulls / total).toBeGreaterThan(0.015);
    expect(nulls / total).toBeLessThan(0.05);
    expect(query('SELECT DISTINCT status FROM orders ORDER BY 1').flat()).toEqual(['cancelled', 'paid', 'refunded']);
    expect(one('SELECT count(*) FROM orders o JOIN users u ON u.id = o.user_id WHERE o.created_at < u.signup_date')).toBe(0);
    expect(one('SELECT count(*) FROM orders WHERE amount > 50 * (SELECT avg(amount) FROM orders WHERE amount < 1500)')).toBeGreaterThan(0);
    const emptyDays = one(`WITH RECURSIVE d(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM d WHERE n < 58)
      SELECT count(*) FROM d WHERE NOT EXISTS (SELECT 1 FROM orders WHERE date(created_at) = date('now', '-' || n || ' days'))`);
    expect(emptyDays).toBeGreaterThan(0);
    const firstSoon = one(`SELECT count(*) FROM users u WHERE (SELECT min(o.created_at) FROM orders o WHERE o.user_id = u.id)
      BETWEEN date(u.signup_date, '+1 day') AND date(u.signup_date, '+13 days')`) as number;
    expect(firstSoon / 122).toBeGreaterThan(0.8);
  });

  it('events: the six names, about 70% activated, about 5% redelivered later under the same id', () => {
    expect(query('SELECT DISTINCT event_name FROM events ORDER BY 1').flat()).toEqual([
      'activated',
      'checkout',
      'create_project',
      'invite_teammate',
      'signup',
      'view_dashboard',
    ]);
    const activated = (one("SELECT count(DISTINCT user_id) FROM events WHERE event_name = 'activated'") as number) / 122;
    expect(activated).toBeGreaterThan(0.6);
    expect(activated).toBeLessThan(0.8);
    const [rows, ids] = query('SELECT count(*), count(DISTINCT event_id) FROM events')[0] as number[];
    expect(((rows ?? 0) - (ids ?? 0)) / (rows ?? 1)).toBeGreaterThan(0.03);
    expect(((rows ?? 0) - (ids ?? 0)) / (rows ?? 1)).toBeLessThan(0.07);
    // A redelivery has the same event and a later ingestion.
    expect(
      one(`SELECT count(*) FROM events a JOIN events b ON a.event_id = b.event_id AND a.rowid < b.rowid
        WHERE a.ts <> b.ts OR a.user_id <> b.user_id OR a.ingested_at >= b.ingested_at`),
    ).toBe(0);
  });

  it('sessions: about 780 in the last 30 days, a few still open, some overlapping', () => {
    const total = one("SELECT count(*) FROM sessions WHERE started_at >= datetime('now', '-30 days')") as number;
    expect(total).toBeGreaterThan(700);
    expect(total).toBeLessThan(860);
    expect(one('SELECT count(*) FROM sessions')).toBe(total);
    expect(one('SELECT count(*) FROM sessions WHERE ended_at IS NULL')).toBeGreaterThan(0);
    expect(
      one(`SELECT count(*) FROM sessions a JOIN sessions b ON a.user_id = b.user_id AND a.rowid <> b.rowid
        AND b.started_at > a.started_at AND b.started_at < a.ended_at`),
    ).toBeGreaterThan(0);
  });

  it('subscriptions: a plan from signup for everyone, some churned, some back on another plan; the four plans', () => {
    expect(query('SELECT * FROM plans ORDER BY monthly_price')).toEqual([
      ['free', 0],
      ['pro', 25],
      ['team', 80],
      ['enterprise', 400],
    ]);
    expect(one('SELECT count(*) FROM users u WHERE NOT EXISTS (SELECT 1 FROM subscriptions s WHERE s.user_id = u.id AND s.started_at = u.signup_date)')).toBe(0);
    expect(one('SELECT count(*) FROM subscriptions WHERE plan NOT IN (SELECT name FROM plans)')).toBe(0);
    expect(one('SELECT count(*) FROM (SELECT user_id FROM subscriptions GROUP BY 1 HAVING count(ended_at) = count(*))')).toBeGreaterThan(0);
    // Came back: a gap between the end of one plan and the start of the next.
    expect(one(`SELECT count(*) FROM subscriptions a JOIN subscriptions b ON a.user_id = b.user_id AND b.started_at > a.ended_at AND a.plan <> b.plan`)).toBeGreaterThan(
      0,
    );
  });
});

// Every table's rows in order, and the schema, as text.
function contents(db: Database): string {
  const tables = db.exec("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")[0]?.values.flat() ?? [];
  const rows = tables.map((name) => JSON.stringify(db.exec(`SELECT * FROM "${String(name)}" ORDER BY rowid`)[0]?.values ?? []));
  return [JSON.stringify(db.exec('SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name')[0]?.values), ...rows].join('\n');
}

describe('an image of the sample database', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('opens to the same tables, indexes and rows as the script builds at the same moment', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2031-03-14T15:09:26Z'));
    const built = sampleDatabase(engine);
    const image = sampleImage(built);
    built.close();
    const copy = openSampleImage(engine, image);
    const fresh = sampleDatabase(engine);
    try {
      expect(copy).not.toBeNull();
      expect(contents(copy!)).toBe(contents(fresh));
      expect(copy!.exec('SELECT count(*) FROM orders')[0]?.values[0]?.[0]).toBeGreaterThan(900);
      expect(builtToday(copy!)).toBe(true);
    } finally {
      copy?.close();
      fresh.close();
    }
  });

  it('holds the day it was built: after midnight it opens to nothing, as do bytes that are no database', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2031-03-14T23:58:00Z'));
    const built = sampleDatabase(engine);
    const image = sampleImage(built);
    built.close();
    vi.setSystemTime(new Date('2031-03-14T23:59:59Z'));
    const sameDay = openSampleImage(engine, image);
    expect(sameDay).not.toBeNull();
    expect(builtToday(sameDay!)).toBe(true);
    vi.setSystemTime(new Date('2031-03-15T00:00:01Z'));
    expect(builtToday(sameDay!)).toBe(false);
    sameDay?.close();
    expect(openSampleImage(engine, image)).toBeNull();
    expect(openSampleImage(engine, new Uint8Array([1, 2, 3, 4]))).toBeNull();
    const empty = new engine.Database();
    expect(openSampleImage(engine, empty.export())).toBeNull();
    empty.close();
  });
});

describe('SQL runs', () => {
  it('prints a grid per result set, numbered when there are several', () => {
    const out = runSqlScript(engine, 'SELECT name, monthly_price FROM plans ORDER BY 2 LIMIT 2; SELECT count(*) AS n FROM users;');
    expect(out).toEqual({
      ok: true,
      stdout: ['-- result 1', 'name  monthly_price', '----  -------------', 'free  0', 'pro   25', '(2 rows)', '', '-- result 2', 'n', '---', '122', '(1 row)'].join(
        '\n',
      ),
      stderr: '',
    });
  });

  it('a SELECT that matches nothing prints its header and (0 rows)', () => {
    expect(runSqlScript(engine, "SELECT id, name FROM users WHERE country = 'FR'").stdout).toBe('id  name\n--  ----\n(0 rows)');
  });

  it('an UPDATE alone says what changed; with a SELECT after it the SELECT sees it; the next run starts afresh', () => {
    expect(runSqlScript(engine, "UPDATE plans SET monthly_price = 30 WHERE name = 'pro'").stdout).toBe('1 row(s) changed, no result set. Add a SELECT to see rows.');
    expect(runSqlScript(engine, "UPDATE plans SET monthly_price = 30 WHERE name = 'pro'; SELECT monthly_price FROM plans WHERE name = 'pro'").stdout).toBe(
      'monthly_price\n-------------\n30\n(1 row)',
    );
    expect(runSqlScript(engine, "SELECT monthly_price FROM plans WHERE name = 'pro'").stdout).toBe('monthly_price\n-------------\n25\n(1 row)');
    expect(runSqlScript(engine, 'CREATE TABLE t (x)').stdout).toBe('Statement ran, no result set. Add a SELECT to see rows.');
  });

  it('a long result shows its first 50 rows', () => {
    const lines = runSqlScript(engine, 'SELECT id FROM orders').stdout.split('\n');
    expect(lines).toHaveLength(53);
    expect(lines.at(-1)).toMatch(/^\(\d+ rows, showing the first 50\)$/);
  });

  it('a run on a database built before it sees the sample data, and closes that database', () => {
    const db = sampleDatabase(engine);
    expect(runSqlScript(engine, "UPDATE plans SET monthly_price = 30 WHERE name = 'pro'; SELECT monthly_price FROM plans WHERE name = 'pro'", db).stdout).toBe(
      'monthly_price\n-------------\n30\n(1 row)',
    );
    expect(() => db.exec('SELECT 1')).toThrow();
    // An engine that cannot build the sample database says why.
    const broken = {
      Database: class extends engine.Database {
        override exec(): never {
          throw new Error('out of memory');
        }
      },
    } as unknown as typeof engine;
    expect(() => sampleDatabase(broken)).toThrow('out of memory');
    expect(runSqlScript(broken, 'SELECT 1')).toEqual({ ok: false, stdout: '', stderr: 'Could not load the sample data: out of memory' });
  });

  it('an error fails the run with its message', () => {
    expect(runSqlScript(engine, 'SELECT * FROM customers')).toEqual({ ok: false, stdout: '', stderr: 'no such table: customers' });
    expect(runSqlScript(engine, 'SELECT 1; SELEC 2').ok).toBe(false);
  });
});

describe('Python runs', () => {
  let python: PythonSandbox;
  beforeAll(async () => {
    python = pythonSandbox(await loadPyodide());
  }, 60_000);

  it('prints line by line, the last line ended too', async () => {
    expect(await python.run('print("a", end="")\nprint("b")\nprint(1 + 1, end="")')).toEqual({ ok: true, stdout: 'ab\n2\n', stderr: '' });
  });

  it('runs each piece of code with globals of its own', async () => {
    expect((await python.run('answer = 42\ndef helper():\n    return answer\nprint(helper())')).stdout).toBe('42\n');
    const later = await python.run('print(helper())');
    expect(later.ok).toBe(false);
    expect(later.stderr).toMatch(/NameError: name 'helper' is not defined/);
    expect((await python.run('print(__name__)')).stdout).toBe('__main__\n');
  });

  it('an exception fails the run after what it printed, with the traceback of the code only', async () => {
    const run = await python.run('import sys\nprint("before")\nprint("warn", file=sys.stderr)\ndef f():\n    raise ValueError("bad input")\nf()');
    expect(run.ok).toBe(false);
    expect(run.stdout).toBe('before\n');
    expect(run.stderr).toMatch(/^warn\nTraceback \(most recent call last\):\n {2}File "<exec>", line 6, in <module>\n/);
    expect(run.stderr).toMatch(/ValueError: bad input\n?$/);
    expect(run.stderr).not.toMatch(/_pyodide/);
  });

  it('writing to stderr alone is not a failure; a missing package is an ordinary error', async () => {
    expect(await python.run('import sys\nsys.stderr.write("note")')).toEqual({ ok: true, stdout: '', stderr: 'note\n' });
    const pandas = await python.run('import pandas as pd');
    expect(pandas.ok).toBe(false);
    expect(pandas.stderr).toMatch(/ModuleNotFoundError: No module named 'pandas'/);
  });

  it('awaits top-level await', async () => {
    expect((await python.run('import asyncio\nawait asyncio.sleep(0)\nprint("done")')).stdout).toBe('done\n');
  });
});

describe('JavaScript runs', () => {
  it.each([
    ['console.log("a", 1, {b: [2]}, undefined, null)', { ok: true, stdout: 'a 1 {"b":[2]} undefined null', stderr: '' }],
    ['console.info("i"); console.warn("careful")', { ok: true, stdout: 'i\n[warn] careful', stderr: '' }],
    ['console.log(Symbol("s"), 10n)', { ok: true, stdout: 'Symbol(s) 10', stderr: '' }],
    ['return 6 * 7', { ok: true, stdout: '42', stderr: '' }],
    ['return undefined', { ok: true, stdout: '', stderr: '' }],
    ['console.error("x")', { ok: false, stdout: '', stderr: 'x' }],
    ['const o = {}; o.self = o; console.log(o)', { ok: true, stdout: '[object Object]', stderr: '' }],
  ])('%s', async (code, expected) => {
    expect(await runInSandbox(code)).toEqual(expected);
  });

  it('prints the value a returned promise settles to, and its rejection as an error', async () => {
    expect(await runInSandbox('return Promise.resolve([1, 2])')).toEqual({ ok: true, stdout: '[1,2]', stderr: '' });
    expect(await runInSandbox('return (async () => { console.log("in"); return "out"; })()')).toEqual({ ok: true, stdout: 'in\nout', stderr: '' });
    const rejected = await runInSandbox('return Promise.reject(new Error("later"))');
    expect(rejected.ok).toBe(false);
    expect(rejected.stderr).toMatch(/later/);
  });

  it('a thrown error keeps the output so far; assert throws its message or "Assertion failed"', async () => {
    const thrown = await runInSandbox('console.log("first"); null.x');
    expect(thrown.ok).toBe(false);
    expect(thrown.stdout).toBe('first');
    expect(thrown.stderr).toMatch(/TypeError/);
    expect((await runInSandbox('assert(1 + 1 === 3, "math is off")')).stderr).toMatch(/math is off/);
    expect((await runInSandbox('assert(false)')).stderr).toMatch(/Assertion failed/);
    expect((await runInSandbox('assert(true, "fine"); console.log("ok")')).stdout).toBe('ok');
    expect((await runInSandbox('function (')).stderr).toMatch(/SyntaxError/);
  });
});
