-- The document memory's vectors become BLOBs of 32-bit floats (vector_from_json), scored where
-- they are stored by cosine_similarity; as JSON text they were four times the size and had to be
-- parsed before every search. A text that is no JSON array of finite numbers stays as it was.
-- The column keeps its declared type: TEXT affinity stores a BLOB as it is.
--
-- This is no change of the user's: the change-tracking triggers are off meanwhile, so no row is
-- marked dirty or stamped. The synchronisation still sends and takes JSON text and converts at
-- that edge.
UPDATE _sync_meta SET applying = 1 WHERE id = 1;

UPDATE memories SET embedding = vector_from_json(embedding) WHERE typeof(embedding) = 'text';

UPDATE _sync_meta SET applying = 0 WHERE id = 1;
