// The sample database SQL answers run against: a fixed script that builds it in an empty SQLite
// database. Its rows come from a hash of each row's number, so every build holds the same rows;
// its dates are counted back from the moment it runs, so the data always ends today.

export interface SqlFixtureTable {
  name: string;
  columns: readonly string[];
  note: string;
}

export const SQL_FIXTURE_TABLES: readonly SqlFixtureTable[] = [
  {
    name: 'users',
    columns: ['id', 'name', 'email', 'country', 'segment', 'signup_date'],
    note:
      '122 users who signed up over about six months (about 5 a week); country US, GB, DE or CA; segment smb, mid_market or enterprise; ' +
      'some emails are NULL; two enterprise accounts in the same country tie on revenue',
  },
  {
    name: 'orders',
    columns: ['id', 'user_id', 'created_at', 'amount', 'status'],
    note:
      'about 1,000 orders, dense over the last 59 days and sparser back to about six months; most users buy first 1 to 12 days after signup; ' +
      'status paid, cancelled or refunded; about 3% of amounts are NULL; some days have no orders; a few enterprise deals are 50 times a normal order; ' +
      'never before the user signed up',
  },
  {
    name: 'events',
    columns: ['event_id', 'user_id', 'event_name', 'ts', 'ingested_at'],
    note:
      'event_name signup, activated, view_dashboard, create_project, invite_teammate or checkout; about 70% of users activate; ' +
      'about 5% of rows are redelivered with the same event_id and a later ingested_at',
  },
  {
    name: 'sessions',
    columns: ['user_id', 'started_at', 'ended_at'],
    note: 'about 780 sessions over the last 30 days; a few are still open (ended_at NULL); some overlap for the same user',
  },
  {
    name: 'subscriptions',
    columns: ['user_id', 'plan', 'started_at', 'ended_at'],
    note: 'one row per plan a user has been on, from signup; ended_at NULL means still paying; some churned, ' + 'some came back on a bigger or a smaller plan',
  },
  {
    name: 'plans',
    columns: ['name', 'monthly_price'],
    note: 'free 0, pro 25, team 80, enterprise 400',
  },
];

export const SQL_SCHEMA_SUMMARY = SQL_FIXTURE_TABLES.map((t) => `${t.name}(${t.columns.join(', ')})`).join('\n');

export const SQL_SCHEMA_BRIEF = SQL_FIXTURE_TABLES.map((t) => `- ${t.name}(${t.columns.join(', ')}): ${t.note}`).join('\n');

// _r holds eight independent pseudo-random lanes (0 to 2^32 - 1) for each row number up to
// 3,000: a multiply-xorshift hash of the number, each lane with its own offset. SQLite has no
// xor, so a ^ b is written (a | b) - (a & b); every product stays below 2^63. Each step is
// materialised: inlined, the next one would work every value of it out four times over. The row
// number is the table's key, so a row is looked up by number without an index of its own, and
// the typed columns let SQLite use that key when a typed column is compared with it.
const LANES = [1, 2, 3, 4, 5, 6, 7, 8];
const lane = (f: (k: number) => string) => LANES.map(f).join(', ');
const xorShift = (v: string, by: number) => `(${v} | (${v} >> ${by})) - (${v} & (${v} >> ${by}))`;
const HASH_TABLE = `
CREATE TEMP TABLE _r(i INTEGER PRIMARY KEY, ${lane((k) => `r${k} INTEGER`)});
INSERT INTO _r
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000),
a AS MATERIALIZED (SELECT i, ${lane((k) => `(i * 2654435761 + ${k * 2246822519}) % 4294967296 AS v${k}`)} FROM n),
b AS MATERIALIZED (SELECT i, ${lane((k) => `${xorShift(`v${k}`, 15)} AS v${k}`)} FROM a),
c AS MATERIALIZED (SELECT i, ${lane((k) => `(v${k} * 1597334677) % 4294967296 AS v${k}`)} FROM b),
d AS (SELECT i, ${lane((k) => `${xorShift(`v${k}`, 13)} AS r${k}`)} FROM c)
SELECT * FROM d;`;

// Minutes since midnight now, so that today's rows never lie in the future.
const MINUTES_TODAY = `(CAST(strftime('%H', 'now') AS INTEGER) * 60 + CAST(strftime('%M', 'now') AS INTEGER))`;

// Days (counted back from today) on which nobody ordered.
const NO_ORDER_DAYS = '(5, 18, 33, 46)';

// The two enterprise accounts in Germany whose paid orders add up to the same revenue.
const TIED_USERS = '(20, 41)';

// One transaction: the statements do not each commit.
export const SQL_FIXTURE_SQL = `BEGIN;
${HASH_TABLE}

CREATE TEMP TABLE _first_names(k INTEGER PRIMARY KEY, v TEXT);
INSERT INTO _first_names VALUES (0,'Maya'),(1,'Liam'),(2,'Noah'),(3,'Emma'),(4,'Olivia'),(5,'Lucas'),(6,'Sofia'),(7,'Ethan'),
  (8,'Hannah'),(9,'Jonas'),(10,'Chloe'),(11,'Arjun'),(12,'Priya'),(13,'Mateo'),(14,'Lena'),(15,'Oscar'),(16,'Zoe'),(17,'Felix'),
  (18,'Amara'),(19,'Daniel');
CREATE TEMP TABLE _last_names(k INTEGER PRIMARY KEY, v TEXT);
INSERT INTO _last_names VALUES (0,'Smith'),(1,'Patel'),(2,'Garcia'),(3,'Muller'),(4,'Brown'),(5,'Nguyen'),(6,'Schmidt'),(7,'Taylor'),
  (8,'Wilson'),(9,'Martin'),(10,'Chen'),(11,'Weber'),(12,'Clark'),(13,'Lopez'),(14,'Fischer'),(15,'Evans'),(16,'Singh'),(17,'Roy'),
  (18,'Walker'),(19,'Kim');

CREATE TABLE plans (
  name TEXT PRIMARY KEY,
  monthly_price INTEGER NOT NULL
);
INSERT INTO plans VALUES ('free', 0), ('pro', 25), ('team', 80), ('enterprise', 400);

CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT,
  country TEXT NOT NULL,
  segment TEXT NOT NULL,
  signup_date TEXT NOT NULL
);
-- One signup every day and a half or so, oldest first: user 1 joined 182 days ago, user 122 yesterday.
CREATE TEMP TABLE _u AS
SELECT _r.i AS id,
  182 - ((_r.i - 1) * 181) / 121 AS days_ago,
  f.v AS first_name, l.v AS last_name,
  CASE WHEN _r.i IN ${TIED_USERS} THEN 'DE'
       WHEN r3 % 100 < 40 THEN 'US' WHEN r3 % 100 < 62 THEN 'GB' WHEN r3 % 100 < 82 THEN 'DE' ELSE 'CA' END AS country,
  CASE WHEN _r.i IN ${TIED_USERS} THEN 'enterprise'
       WHEN r4 % 100 < 60 THEN 'smb' WHEN r4 % 100 < 85 THEN 'mid_market' ELSE 'enterprise' END AS segment,
  r5, r6, r7, r8
FROM _r
JOIN _first_names f ON f.k = _r.r1 % 20
JOIN _last_names l ON l.k = _r.r2 % 20
WHERE _r.i <= 122;
INSERT INTO users (id, name, email, country, segment, signup_date)
SELECT id, first_name || ' ' || last_name,
  CASE WHEN r5 % 100 < 12 THEN NULL ELSE lower(first_name) || '.' || lower(last_name) || id || '@example.com' END,
  country, segment, date('now', '-' || days_ago || ' days')
FROM _u ORDER BY id;

CREATE TABLE orders (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL,
  amount REAL,
  status TEXT NOT NULL
);
-- Order candidates: a first purchase 1 to 12 days after signup for nine users in ten, then
-- repeat orders, two in three of them over the last 59 days. Each lands on a day after its
-- user's signup; one that falls on a day without orders moves to the next day.
CREATE TEMP TABLE _o(n INTEGER, user_id INTEGER, days_ago INTEGER);
INSERT INTO _o
SELECT 1500 + id, id, days_ago - 1 - r6 % 12 FROM _u
WHERE r7 % 10 < 9 AND id NOT IN ${TIED_USERS} AND days_ago - 1 - r6 % 12 >= 0;
INSERT INTO _o
SELECT 200 + q.n, q.user_id, q.days_ago FROM (
  SELECT _r.i AS n, 1 + _r.r1 % 122 AS user_id,
    CASE WHEN _r.r2 % 100 < 67 THEN _r.r3 % 59 ELSE 59 + _r.r3 % 123 END AS days_ago
  FROM _r WHERE _r.i <= 1290
) q JOIN _u ON _u.id = q.user_id
WHERE q.days_ago < _u.days_ago AND q.user_id NOT IN ${TIED_USERS};
UPDATE _o SET days_ago = days_ago - 1 WHERE days_ago IN ${NO_ORDER_DAYS};
CREATE TEMP TABLE _orders AS
SELECT o.user_id,
  datetime(date('now', '-' || o.days_ago || ' days'),
    '+' || (CASE WHEN o.days_ago = 0 THEN r.r4 % (${MINUTES_TODAY} + 1) ELSE r.r4 % 1440 END) || ' minutes') AS created_at,
  CASE WHEN r.r5 % 100 < 3 THEN NULL
       WHEN u.segment = 'enterprise' AND u.country <> 'DE' AND r.r6 % 40 = 0 THEN (300 + (r.r7 % 120000) / 100.0) * 50
       WHEN u.segment = 'enterprise' THEN 300 + (r.r7 % 120000) / 100.0
       WHEN u.segment = 'mid_market' THEN 80 + (r.r7 % 32000) / 100.0
       ELSE 20 + (r.r7 % 10000) / 100.0 END AS amount,
  CASE WHEN r.r8 % 100 < 84 THEN 'paid' WHEN r.r8 % 100 < 93 THEN 'cancelled' ELSE 'refunded' END AS status
-- (In the order of user and candidate number, whichever way SQLite joins them.)
FROM _o o JOIN _u u ON u.id = o.user_id JOIN _r r ON r.i = o.n
ORDER BY o.user_id, o.n;
-- The tie: 30,000 of paid orders each, in three orders and in two.
WITH t(user_id, days_ago, minute, amount) AS (
  VALUES (20, 150, 610, 12000.0), (20, 90, 845, 9000.0), (20, 30, 1002, 9000.0), (41, 118, 555, 15000.0), (41, 45, 930, 15000.0))
INSERT INTO _orders
SELECT user_id, datetime(date('now', '-' || days_ago || ' days'), '+' || minute || ' minutes'), amount, 'paid' FROM t;
INSERT INTO orders (user_id, created_at, amount, status)
SELECT user_id, created_at, amount, status FROM _orders ORDER BY created_at, user_id;

CREATE TABLE events (
  event_id TEXT NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users(id),
  event_name TEXT NOT NULL,
  ts TEXT NOT NULL,
  ingested_at TEXT NOT NULL
);
-- Everyone signs up; seven in ten activate within hours, and only they go on to use the
-- product; every order was a checkout.
CREATE TEMP TABLE _e(user_id INTEGER, event_name TEXT, ts TEXT);
INSERT INTO _e
SELECT id, 'signup', datetime(date('now', '-' || days_ago || ' days'), '+' || (r5 % 1440) || ' minutes') FROM _u;
INSERT INTO _e
SELECT u.id, 'activated', min(datetime(s.ts, '+' || (5 + u.r8 % 600) || ' minutes'), datetime('now'))
FROM _u u JOIN _e s ON s.user_id = u.id AND s.event_name = 'signup'
WHERE u.r7 % 100 < 70;
CREATE TEMP TABLE _k(k INTEGER PRIMARY KEY);
INSERT INTO _k VALUES (1), (2), (3), (4), (5), (6);
WITH t(event_name, salt, most) AS (VALUES ('view_dashboard', 0, 6), ('create_project', 1, 4), ('invite_teammate', 2, 3))
INSERT INTO _e
SELECT a.user_id, t.event_name,
  datetime(a.ts, '+' || (r.r2 % max(1, CAST((julianday('now') - julianday(a.ts)) * 1440 AS INTEGER))) || ' minutes')
FROM _e a
JOIN t
JOIN _k ON _k.k <= 1 + (a.user_id * 7 + t.salt) % t.most
JOIN _r r ON r.i = a.user_id * 20 + t.salt * 6 + _k.k
WHERE a.event_name = 'activated';
INSERT INTO _e SELECT user_id, 'checkout', created_at FROM orders;
CREATE TEMP TABLE _events AS
SELECT n, 'evt_' || printf('%05d', n) AS event_id, user_id, event_name, ts
FROM (SELECT row_number() OVER (ORDER BY ts, user_id, event_name) AS n, user_id, event_name, ts FROM _e);
-- Delivered once, a few seconds late; about one row in twenty again, minutes or hours later.
CREATE TEMP TABLE _ing AS
SELECT e.event_id, e.user_id, e.event_name, e.ts,
  min(datetime(e.ts, '+' || (1 + r.r3 % 90) || ' seconds'), datetime('now')) AS ingested_at,
  r.r6 % 100 < 5 AS redelivered, 1 + r.r4 % 360 AS later
FROM _events e JOIN _r r ON r.i = 1 + e.n % 3000;
INSERT INTO events (event_id, user_id, event_name, ts, ingested_at)
SELECT event_id, user_id, event_name, ts, ingested_at FROM (
  SELECT event_id, user_id, event_name, ts, ingested_at FROM _ing
  UNION ALL
  SELECT event_id, user_id, event_name, ts, datetime(ingested_at, '+' || later || ' minutes') FROM _ing
  WHERE redelivered AND datetime(ingested_at, '+' || later || ' minutes') <= datetime('now')
) ORDER BY ts, event_id, ingested_at;

CREATE TABLE sessions (
  user_id INTEGER NOT NULL REFERENCES users(id),
  started_at TEXT NOT NULL,
  ended_at TEXT
);
-- Sessions of 3 to 87 minutes over the last 30 days, each after its user's signup; about one in
-- a hundred never ended, and one in twenty-five has a second one opened while it ran.
CREATE TEMP TABLE _s AS
SELECT q.user_id, q.minutes_ago, q.length, q.open, q.overlap
FROM (
  SELECT 1 + r5 % 122 AS user_id, 120 + r6 % (30 * 1440 - 120) AS minutes_ago, 3 + r7 % 85 AS length,
    r8 % 100 = 0 AS open, r1 % 25 = 0 AS overlap
  FROM _r WHERE i <= 830
) q JOIN _u ON _u.id = q.user_id
WHERE q.minutes_ago < _u.days_ago * 1440;
INSERT INTO sessions (user_id, started_at, ended_at)
SELECT user_id, started_at, ended_at FROM (
  SELECT user_id, datetime('now', '-' || minutes_ago || ' minutes') AS started_at,
    CASE WHEN open THEN NULL ELSE datetime('now', '-' || (minutes_ago - length) || ' minutes') END AS ended_at
  FROM _s
  UNION ALL
  SELECT user_id, datetime('now', '-' || (minutes_ago - 2) || ' minutes'),
    datetime('now', '-' || (minutes_ago - length - 20) || ' minutes')
  FROM _s WHERE overlap AND NOT open
) ORDER BY started_at, user_id;

CREATE TABLE subscriptions (
  user_id INTEGER NOT NULL REFERENCES users(id),
  plan TEXT NOT NULL REFERENCES plans(name),
  started_at TEXT NOT NULL,
  ended_at TEXT
);
-- Each user starts on a plan that fits the segment; then most stay, some move up or down, some
-- leave, and some of those come back later on a bigger or a smaller plan.
CREATE TEMP TABLE _ladder(step INTEGER PRIMARY KEY, plan TEXT);
INSERT INTO _ladder VALUES (0, 'free'), (1, 'pro'), (2, 'team'), (3, 'enterprise');
CREATE TEMP TABLE _sub AS
SELECT id AS user_id, days_ago,
  CASE segment WHEN 'smb' THEN r8 % 2 WHEN 'mid_market' THEN 1 + r8 % 2 ELSE 2 + (r8 % 10 < 7) END AS step,
  CASE WHEN days_ago < 14 THEN 'stay'
       WHEN r6 % 100 < 55 THEN 'stay' WHEN r6 % 100 < 70 THEN 'up' WHEN r6 % 100 < 78 THEN 'down'
       WHEN r6 % 100 < 90 THEN 'churn' ELSE 'return' END AS path,
  max(1, (days_ago * (20 + r7 % 60)) / 100) AS tenure,
  10 + r5 % 31 AS away
FROM _u;
UPDATE _sub SET path = 'stay' WHERE (path = 'up' AND step = 3) OR (path = 'down' AND step = 0);
UPDATE _sub SET path = 'churn' WHERE path = 'return' AND tenure + away >= days_ago;
INSERT INTO subscriptions (user_id, plan, started_at, ended_at)
SELECT user_id, plan, started_at, ended_at FROM (
  SELECT s.user_id, l.plan, date('now', '-' || s.days_ago || ' days') AS started_at,
    CASE WHEN s.path = 'stay' THEN NULL ELSE date('now', '-' || (s.days_ago - s.tenure) || ' days') END AS ended_at
  FROM _sub s JOIN _ladder l ON l.step = s.step
  UNION ALL
  SELECT s.user_id, l.plan,
    date('now', '-' || (s.days_ago - s.tenure - CASE WHEN s.path = 'return' THEN s.away ELSE 0 END) || ' days'), NULL
  FROM _sub s JOIN _ladder l
    ON l.step = s.step + CASE WHEN s.path = 'down' THEN -1 WHEN s.path = 'up' THEN 1
                              WHEN s.step = 3 THEN -1 WHEN s.step = 0 THEN 1 WHEN s.user_id % 2 = 0 THEN 1 ELSE -1 END
  WHERE s.path IN ('up', 'down', 'return')
) ORDER BY user_id, started_at;

CREATE INDEX orders_created_at ON orders(created_at);
CREATE INDEX orders_user_id ON orders(user_id);
CREATE INDEX events_user_ts ON events(user_id, ts);

DROP TABLE _r; DROP TABLE _first_names; DROP TABLE _last_names; DROP TABLE _u; DROP TABLE _o; DROP TABLE _orders;
DROP TABLE _e; DROP TABLE _k; DROP TABLE _events; DROP TABLE _ing; DROP TABLE _s; DROP TABLE _ladder; DROP TABLE _sub;
COMMIT;
`;
