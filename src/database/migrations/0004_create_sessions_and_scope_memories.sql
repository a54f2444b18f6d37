CREATE TABLE IF NOT EXISTS sessions (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    created_at INTEGER NOT NULL
);

ALTER TABLE memories ADD COLUMN session_id TEXT;

CREATE INDEX IF NOT EXISTS idx_memories_session ON memories(session_id);
