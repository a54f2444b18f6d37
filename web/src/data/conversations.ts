// Removing conversations. Deletion only marks rows (synchronised tombstones are purged later).
import { execute } from './db';

// Marks every live message and then every live conversation deleted, with one timestamp.
export async function deleteAllConversations(now: () => number = Date.now): Promise<void> {
  const at = now();
  try {
    await execute('UPDATE messages SET deleted_at = ?, updated_at = ?, dirty = 1 WHERE deleted_at IS NULL', [at, at]);
    await execute('UPDATE conversations SET deleted_at = ?, updated_at = ?, dirty = 1 WHERE deleted_at IS NULL', [at, at]);
  } catch (error) {
    console.error('Failed to delete all conversations:', error);
    throw error;
  }
}
