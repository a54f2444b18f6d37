UPDATE memories
SET deleted_at = CAST(strftime('%s', 'now') AS INTEGER) * 1000
WHERE kind IN ('summary', 'conversation', 'note') AND deleted_at IS NULL;

UPDATE people
SET memory_summary = NULL, memory_updated_at = NULL
WHERE memory_summary IS NOT NULL OR memory_updated_at IS NOT NULL;
