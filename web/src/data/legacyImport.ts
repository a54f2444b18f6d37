// The one-time import of conversations that older versions kept in local storage.
import { errorText } from '../bridge';
import { nowMs, writeTransaction } from './db';
import { serializeMessageMeta } from './history';
import { generateMessageId } from './ids';
import { safeLocalStorage } from './settings/safeLocalStorage';
import { scheduleSync } from './sync/engine';
import type { Message } from './types';

const ROLES = ['user', 'assistant', 'system'];

export const LEGACY_HISTORY_KEY = 'chat_history';
export const LEGACY_MIGRATED_FLAG = 'chat_history_migrated_to_sqlite';

export interface LegacyImportResult {
  success: boolean;
  migratedCount: number;
  error?: string;
}

function markDone(): void {
  safeLocalStorage.setItem(LEGACY_MIGRATED_FLAG, 'true');
}

interface LegacyConversation {
  id?: unknown;
  title?: unknown;
  messages?: unknown;
  createdAt?: unknown;
  updatedAt?: unknown;
}

function ms(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback;
}

// Imports one conversation in its own transaction: on failure nothing of it stays, and nothing
// that was there before is touched. False when a conversation with that id already exists
// (live or deleted: a deleted one is not brought back).
async function importOne(c: LegacyConversation & { id: string; title: string }): Promise<boolean> {
  return writeTransaction(async (db) => {
    const existing = await db.select('SELECT 1 AS x FROM conversations WHERE id = ?', [c.id]);
    if (existing.length > 0) return false;
    const now = nowMs();
    await db.execute('INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)', [c.id, c.title, ms(c.createdAt, now), ms(c.updatedAt, now)]);
    const messages = Array.isArray(c.messages) ? (c.messages as Array<Partial<Message> | null>) : [];
    for (const m of messages) {
      if (!m || typeof m.id !== 'string' || !m.id || !ROLES.includes(m.role as string) || typeof m.content !== 'string') {
        console.warn(`Skipping invalid message in conversation ${c.id}:`, m);
        continue;
      }
      const timestamp = typeof m.timestamp === 'number' && Number.isFinite(m.timestamp) && m.timestamp >= 0 ? m.timestamp : now;
      let id = m.id;
      const [taken] = await db.select<{ conversation_id: string }>('SELECT conversation_id FROM messages WHERE id = ?', [id]);
      if (taken?.conversation_id === c.id) {
        console.warn(`Skipping invalid message in conversation ${c.id}:`, m);
        continue;
      }
      if (taken) {
        // Another conversation's message has this id: that row stays, this one gets a new id.
        do id = generateMessageId(m.role as string, timestamp);
        while ((await db.select('SELECT 1 AS x FROM messages WHERE id = ?', [id])).length > 0);
      }
      await db.execute('INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files, meta) VALUES (?, ?, ?, ?, ?, ?, ?)', [
        id,
        c.id,
        m.role as string,
        m.content,
        timestamp,
        Array.isArray(m.attachedFiles) ? JSON.stringify(m.attachedFiles) : null,
        serializeMessageMeta(m),
      ]);
    }
    return true;
  });
}

export async function migrateLocalStorageToSQLite(): Promise<LegacyImportResult> {
  try {
    const raw = safeLocalStorage.getItem(LEGACY_HISTORY_KEY);
    if (raw === null) {
      markDone();
      return { success: true, migratedCount: 0 };
    }
    let parsed: unknown;
    try {
      parsed = JSON.parse(raw);
    } catch (reason) {
      console.error('Failed to parse localStorage chat history:', reason);
      markDone();
      return { success: false, migratedCount: 0, error: 'Failed to parse localStorage data' };
    }
    const list = Array.isArray(parsed) ? (parsed as Array<LegacyConversation | null>) : [];
    if (list.length === 0) {
      markDone();
      return { success: true, migratedCount: 0 };
    }
    let migrated = 0;
    let failed = 0;
    for (const c of list) {
      if (!c || typeof c.id !== 'string' || !c.id || typeof c.title !== 'string' || !c.title) {
        console.warn('Skipping invalid conversation:', c);
        failed += 1;
        continue;
      }
      try {
        if (await importOne(c as LegacyConversation & { id: string; title: string })) migrated += 1;
      } catch (reason) {
        console.error(`Failed to migrate conversation ${c.id}:`, reason);
        failed += 1;
      }
    }
    markDone();
    safeLocalStorage.removeItem(LEGACY_HISTORY_KEY);
    if (failed > 0) console.log(`Migrated ${migrated}/${list.length} conversations (${failed} failed)`);
    else console.log(`Successfully migrated ${migrated} conversations`);
    if (migrated > 0) scheduleSync();
    const result: LegacyImportResult = { success: migrated > 0 || failed === 0, migratedCount: migrated };
    if (failed > 0) result.error = `${failed} conversations failed to migrate`;
    return result;
  } catch (reason) {
    console.error('Migration failed:', reason);
    markDone();
    return { success: false, migratedCount: 0, error: errorText(reason) };
  }
}
