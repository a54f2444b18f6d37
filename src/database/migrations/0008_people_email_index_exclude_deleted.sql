DROP INDEX IF EXISTS idx_people_email;
CREATE UNIQUE INDEX IF NOT EXISTS idx_people_email ON people(email)
WHERE email IS NOT NULL AND deleted_at IS NULL;
