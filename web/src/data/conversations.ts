// Removing conversations. Deletion only marks rows (synchronised tombstones are purged later).
import { invoke } from '../bridge';
import { DB_URL } from './settings/syncedItem';

// Marks every live message and then every live conversation deleted, with one timestamp.
export async function deleteAllConversations(now: () => number = Date.now): Promise<void> {
  const at = now();
  try {
    await invoke('plugin:sql|execute', {
      db: DB_URL,
      query: 'UPDATE messages SET deleted_at = ?, updated_at = ?, dirty = 1 WHERE deleted_at IS NULL',
      values: [at, at],
    });
    await invoke('plugin:sql|execute', {
      db: DB_URL,
      query: 'UPDATE conversations SET deleted_at = ?, updated_at = ?, dirty = 1 WHERE deleted_at IS NULL',
      values: [at, at],
    });
  } catch (error) {
    console.error('Failed to delete all conversations:', error);
    throw error;
  }
}
