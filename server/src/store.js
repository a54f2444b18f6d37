// The server's SQLite database: users, sessions and codes of the sign-in service, the hosted
// tables the pages read, and the per-user synchronisation store.
import { createHash } from 'node:crypto';
import { chmodSync, closeSync, existsSync, openSync } from 'node:fs';
import Database from 'better-sqlite3';
import { likePattern } from './pglike.js';
import { regexPattern } from './pgregex.js';

const SCHEMA = `
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  email_confirmed_at INTEGER,
  last_sign_in_at INTEGER
);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  refreshed_at INTEGER,
  -- access tokens of this session issued at or before this time (ms) count as expired
  tokens_expired_at INTEGER
);
-- Refresh tokens are kept only as hashes: the file holds nothing a thief could replay.
CREATE TABLE IF NOT EXISTS refresh_tokens (
  hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  parent TEXT,
  created_at INTEGER NOT NULL,
  revoked_at INTEGER
);
CREATE TABLE IF NOT EXISTS one_time_codes (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL,
  kind TEXT NOT NULL,            -- 'email' (typed code) or 'magiclink' (token hash)
  secret_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER,
  attempts INTEGER NOT NULL DEFAULT 0  -- wrong tries against this code
);
CREATE INDEX IF NOT EXISTS one_time_codes_by_email ON one_time_codes(email, kind);

CREATE TABLE IF NOT EXISTS app_prompts (
  key TEXT PRIMARY KEY,
  content TEXT,
  updated_at TEXT
);
CREATE TABLE IF NOT EXISTS profiles (
  id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  email TEXT,
  onboarding_completed_at TEXT,
  last_login_at TEXT,
  login_count INTEGER NOT NULL DEFAULT 0,
  created_at TEXT,
  updated_at TEXT
);
CREATE TABLE IF NOT EXISTS companies (
  id TEXT PRIMARY KEY,
  slug TEXT,
  name TEXT,
  category TEXT,
  created_at TEXT
);
CREATE TABLE IF NOT EXISTS interview_questions (
  id TEXT PRIMARY KEY,
  company_id TEXT,
  category TEXT,
  difficulty TEXT,
  role_level TEXT,
  question TEXT,
  model_answer TEXT,
  tags TEXT,
  source_url TEXT,
  reported_at TEXT,
  stage TEXT,
  created_at TEXT
);
CREATE INDEX IF NOT EXISTS interview_questions_by_company ON interview_questions(company_id);
CREATE TABLE IF NOT EXISTS curriculum_pages (
  id TEXT PRIMARY KEY,
  kind TEXT,
  source_path TEXT,
  published_markdown TEXT,
  published_hash TEXT,
  published_at TEXT
);
CREATE TABLE IF NOT EXISTS interview_reference_chunks (
  id TEXT PRIMARY KEY,
  category TEXT,
  title TEXT,
  url TEXT,
  heading TEXT,
  content TEXT,
  embedding TEXT
);

CREATE VIEW IF NOT EXISTS curriculum_published AS
  SELECT id, kind, source_path, published_markdown, published_hash, published_at FROM curriculum_pages;
CREATE VIEW IF NOT EXISTS curriculum_published_version AS
  SELECT
    (SELECT count(*) FROM curriculum_pages WHERE published_markdown IS NOT NULL) AS pages,
    (SELECT max(published_at) FROM curriculum_pages WHERE published_markdown IS NOT NULL) AS latest,
    (SELECT sha256_hex(coalesce(group_concat(source_path || ':' || coalesce(published_hash, ''), char(10)), ''))
       FROM (SELECT source_path, published_hash FROM curriculum_pages
             WHERE published_markdown IS NOT NULL ORDER BY source_path)) AS digest;

CREATE TABLE IF NOT EXISTS sync_rows (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  adapter TEXT NOT NULL,
  row_id TEXT NOT NULL,
  clock REAL NOT NULL,
  server_ts INTEGER NOT NULL,
  data TEXT NOT NULL,
  PRIMARY KEY (user_id, adapter, row_id)
);
CREATE INDEX IF NOT EXISTS sync_rows_by_ts ON sync_rows(user_id, server_ts);
`;

// Tables that the test mode's reset empties (the clock of the sync store is kept: it only grows).
export const DATA_TABLES = [
  'sync_rows',
  'refresh_tokens',
  'sessions',
  'one_time_codes',
  'profiles',
  'users',
  'app_prompts',
  'interview_questions',
  'companies',
  'curriculum_pages',
  'interview_reference_chunks',
];

export function sha256Hex(text) {
  return createHash('sha256').update(text).digest('hex');
}

// The database and its journal files are the owner's alone: made 0600, and tightened when an
// older start left them readable by others (SQLite gives new journal files the database's mode).
function makePrivate(file) {
  closeSync(openSync(file, 'a', 0o600));
  for (const f of [file, `${file}-wal`, `${file}-shm`, `${file}-journal`]) {
    if (existsSync(f)) chmodSync(f, 0o600);
  }
}

export function openStore(file) {
  if (file) makePrivate(file);
  const db = new Database(file ?? ':memory:');
  if (file) db.pragma('journal_mode = WAL');
  db.pragma('foreign_keys = ON');
  db.pragma('busy_timeout = 5000');
  db.function('sha256_hex', { deterministic: true }, (t) => sha256Hex(String(t ?? '')));
  // PostgREST's like/ilike and match/imatch filters; rest.js has compiled each pattern already
  // (the modules cache them), so none fails here.
  db.function('pg_like', { deterministic: true }, (value, pattern, ci) =>
    value === null || pattern === null ? null : likePattern(String(pattern), ci === 1).test(String(value)) ? 1 : 0,
  );
  db.function('pg_match', { deterministic: true }, (value, pattern, ci) =>
    value === null || pattern === null ? null : regexPattern(String(pattern), ci === 1).test(String(value)) ? 1 : 0,
  );
  db.exec(SCHEMA);
  // Databases made before codes counted their wrong tries.
  const codeColumns = db
    .prepare('PRAGMA table_info(one_time_codes)')
    .all()
    .map((c) => c.name);
  if (!codeColumns.includes('attempts')) db.exec('ALTER TABLE one_time_codes ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0');
  return db;
}
