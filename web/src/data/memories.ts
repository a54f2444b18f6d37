// Counts over the document memory that pages other than the files page need.
import { select } from './db';

// Live chunks of uploaded files, in every scope.
export async function countFileChunks(): Promise<number> {
  const rows = await select("SELECT COUNT(*) AS n FROM memories WHERE kind = 'file' AND deleted_at IS NULL");
  const n = rows[0]?.n;
  return typeof n === 'number' ? n : 0;
}
