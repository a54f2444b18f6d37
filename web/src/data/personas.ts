// Personas: the rows of `system_prompts`. The schema's triggers keep the local `updated_at` text
// and the synchronisation clock `sync_updated_at`, and give every new row its `sync_id`.
import { getDatabase, nowMs, writeStatement, type SqlValue } from './db';
import { scheduleSync } from './sync/engine';
import type { Persona } from './types';

const COLUMNS = 'id, name, prompt, created_at, updated_at, sync_id, sync_updated_at, deleted_at, dirty';

function trimmed(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

async function liveById(id: number): Promise<Persona | null> {
  const db = await getDatabase();
  const [row] = await db.select<Persona>(`SELECT ${COLUMNS} FROM system_prompts WHERE id = ? AND deleted_at IS NULL`, [id]);
  return row ?? null;
}

export async function createSystemPrompt(input: { name: string; prompt: string }): Promise<Persona> {
  const name = trimmed(input?.name);
  const prompt = trimmed(input?.prompt);
  if (!name) throw new Error('System prompt name cannot be empty');
  if (!prompt) throw new Error('System prompt text cannot be empty');
  const { lastInsertId } = await writeStatement('INSERT INTO system_prompts (name, prompt) VALUES (?, ?)', [name, prompt]);
  scheduleSync();
  const row = await liveById(lastInsertId);
  if (!row) throw new Error('Failed to retrieve created system prompt');
  return row;
}

export async function getAllSystemPrompts(): Promise<Persona[]> {
  const db = await getDatabase();
  return db.select<Persona>(`SELECT ${COLUMNS} FROM system_prompts WHERE deleted_at IS NULL ORDER BY created_at DESC, id DESC`);
}

export async function getSystemPromptById(id: number): Promise<Persona | null> {
  return liveById(id);
}

export async function updateSystemPrompt(id: number, fields: { name?: string; prompt?: string }): Promise<Persona> {
  const sets: string[] = [];
  const values: SqlValue[] = [];
  if (fields?.name !== undefined) {
    const name = trimmed(fields.name);
    if (!name) throw new Error('System prompt name cannot be empty');
    sets.push('name = ?');
    values.push(name);
  }
  if (fields?.prompt !== undefined) {
    const prompt = trimmed(fields.prompt);
    if (!prompt) throw new Error('System prompt text cannot be empty');
    sets.push('prompt = ?');
    values.push(prompt);
  }
  if (sets.length === 0) throw new Error('No fields to update');
  // Only a live persona is edited: a deleted one stays deleted.
  await writeStatement(`UPDATE system_prompts SET ${sets.join(', ')} WHERE id = ? AND deleted_at IS NULL`, [...values, id]);
  scheduleSync();
  const row = await liveById(id);
  if (!row) throw new Error('System prompt not found after update');
  return row;
}

export async function deleteSystemPrompt(id: number): Promise<void> {
  const { rowsAffected } = await writeStatement('UPDATE system_prompts SET deleted_at = ? WHERE id = ? AND deleted_at IS NULL', [nowMs(), id]);
  if (rowsAffected === 0) throw new Error('System prompt not found');
  scheduleSync();
}
