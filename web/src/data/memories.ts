// Counts over the document memory that pages other than the files page need.
import { getDatabase } from './db';

// Live chunks of uploaded files, in every scope.
export async function countFileChunks(): Promise<number> {
  const db = await getDatabase();
  const [row] = await db.select<{ n: unknown }>("SELECT COUNT(*) AS n FROM memories WHERE kind = 'file' AND deleted_at IS NULL");
  return typeof row?.n === 'number' ? row.n : 0;
}
