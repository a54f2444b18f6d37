DELETE FROM memories;
DELETE FROM sessions;
