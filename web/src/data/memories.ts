// Counts over the document memory that pages other than the files page need.
import { invoke } from '../bridge';
import { DB_URL } from './settings/syncedItem';

// Live chunks of uploaded files, in every scope.
export async function countFileChunks(): Promise<number> {
  const rows = await invoke('plugin:sql|select', {
    db: DB_URL,
    query: "SELECT COUNT(*) AS n FROM memories WHERE kind = 'file' AND deleted_at IS NULL",
    values: [],
  });
  const n = rows[0]?.n;
  return typeof n === 'number' ? n : 0;
}
