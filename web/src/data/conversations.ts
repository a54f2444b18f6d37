// Conversations and their messages in the local database.
//
// Several windows hold copies of one conversation (the overlay records it, the dashboard chats
// about it), and each saves the whole list it holds. A save must therefore never undo what it
// has not seen: it soft-deletes only messages this page itself loaded or saved and has since
// dropped from its list, it never brings back a message deleted elsewhere, and it never
// touches a row of another conversation, even when that row has the same id. The page
// remembers, per conversation, which message ids it has seen and which it removed itself.
import { chunks, getDatabase, nowMs, onLocalDataWiped, placeholders, writeTransaction, type ReadDatabase, type SqlValue, type WriteDatabase } from './db';
import { mapDbMessage, serializeMessageMeta } from './history';
import { generateMessageId } from './ids';
import { signalConversationsChanged } from './settings/signals';
import { scheduleSync } from './sync/engine';
import type { Conversation, ConversationSummary, Message } from './types';

const ROLES = ['user', 'assistant', 'system'];
// Rows per multi-row statement: 7 values each stays well inside SQLite's limit of bound values.
const INSERT_BATCH = 100;
const LOOKUP_BATCH = 500;

export const INVALID_CONVERSATION = 'Invalid conversation data';
export const CONVERSATION_NOT_FOUND = 'Conversation not found';

export function validateConversation(c: unknown): c is Conversation {
  const conv = (c ?? {}) as Partial<Conversation>;
  if (typeof conv.id !== 'string' || conv.id.length === 0) {
    console.error('Invalid conversation: missing or invalid id');
    return false;
  }
  if (typeof conv.title !== 'string' || conv.title.length === 0) {
    console.error('Invalid conversation: missing or invalid title');
    return false;
  }
  if (!Array.isArray(conv.messages)) {
    console.error('Invalid conversation: messages is not an array');
    return false;
  }
  return true;
}

export function validateMessage(m: unknown): m is Message {
  const msg = (m ?? {}) as Partial<Message>;
  if (typeof msg.id !== 'string' || msg.id.length === 0) {
    console.error('Invalid message: missing or invalid id');
    return false;
  }
  if (typeof msg.role !== 'string' || !ROLES.includes(msg.role)) {
    console.error('Invalid message: missing or invalid role');
    return false;
  }
  if (typeof msg.content !== 'string') {
    console.error('Invalid message: content must be a string');
    return false;
  }
  // A time SQLite cannot hold as a number (NaN, infinity) is as invalid as a negative one.
  if (typeof msg.timestamp !== 'number' || !Number.isFinite(msg.timestamp) || msg.timestamp < 0) {
    console.error('Invalid message: invalid timestamp');
    return false;
  }
  return true;
}

export function generateConversationTitle(text: string): string {
  return (text ?? '').trim();
}

// What this page knows of one conversation.
interface Tracked {
  // Ids of the live messages this page last loaded or saved.
  seen: Set<string>;
  // Ids this page soft-deleted itself; only these may come back to life.
  removed: Set<string>;
  // Message ids of the caller that were already taken by another conversation's row, with the
  // id each is stored under instead.
  renamed: Map<string, string>;
}

const tracked = new Map<string, Tracked>();

function trackedOf(id: string): Tracked {
  let t = tracked.get(id);
  if (!t) tracked.set(id, (t = { seen: new Set(), removed: new Set(), renamed: new Map() }));
  return t;
}

// After a wipe of the local data nothing this page saw is there any more.
onLocalDataWiped(() => tracked.clear());

interface MessageRow {
  id: string;
  role: string;
  content: string;
  timestamp: number;
  attached: string | null;
  meta: string | null;
}

interface StoredMessage {
  id: string;
  conversation_id: string;
  role: string;
  content: string;
  timestamp: number;
  attached_files: string | null;
  meta: string | null;
  deleted_at: number | null;
}

function toRow(m: Message, id: string): MessageRow {
  return {
    id,
    role: m.role,
    content: m.content,
    timestamp: m.timestamp,
    attached: Array.isArray(m.attachedFiles) ? JSON.stringify(m.attachedFiles) : null,
    meta: serializeMessageMeta(m),
  };
}

function sameContent(stored: StoredMessage, row: MessageRow): boolean {
  return (
    stored.role === row.role &&
    stored.content === row.content &&
    Number(stored.timestamp) === row.timestamp &&
    (stored.attached_files ?? null) === row.attached &&
    (stored.meta ?? null) === row.meta
  );
}

async function storedMessages(db: ReadDatabase, ids: string[]): Promise<Map<string, StoredMessage>> {
  const out = new Map<string, StoredMessage>();
  for (const part of chunks(ids, LOOKUP_BATCH)) {
    const rows = await db.select<StoredMessage>(
      `SELECT id, conversation_id, role, content, timestamp, attached_files, meta, deleted_at FROM messages WHERE id IN ${placeholders(part.length)}`,
      part,
    );
    for (const r of rows) out.set(r.id, r);
  }
  return out;
}

async function idTaken(db: ReadDatabase, id: string): Promise<boolean> {
  const rows = await db.select('SELECT 1 AS x FROM messages WHERE id = ?', [id]);
  return rows.length > 0;
}

// The writes a save of `messages` needs, worked out before anything is written.
interface MessagePlan {
  inserts: MessageRow[];
  updates: MessageRow[];
  // Ids of the conversation's live messages once the plan has run, in list order.
  liveIds: string[];
  renamed: Array<[string, string]>;
  revived: string[];
}

async function planMessages(db: ReadDatabase, conversationId: string, messages: Message[], t: Tracked): Promise<MessagePlan> {
  const rows = new Map<string, { callerId: string; row: MessageRow }>();
  for (const m of messages) {
    const id = t.renamed.get(m.id) ?? m.id;
    // Two messages with one id in a list: the later one is what the caller holds now.
    rows.set(id, { callerId: m.id, row: toRow(m, id) });
  }
  const stored = await storedMessages(db, [...rows.keys()]);
  const plan: MessagePlan = { inserts: [], updates: [], liveIds: [], renamed: [], revived: [] };
  const claimed = new Set(rows.keys());
  for (const [id, { callerId, row }] of rows) {
    const s = stored.get(id);
    if (!s) {
      plan.inserts.push(row);
      plan.liveIds.push(id);
    } else if (s.conversation_id !== conversationId) {
      // Another conversation owns this id (another window made the same id in the same
      // millisecond, or it came from another device): that row stays as it is, and this
      // message is stored under a fresh id.
      let fresh = generateMessageId(row.role, row.timestamp);
      while (claimed.has(fresh) || (await idTaken(db, fresh))) fresh = generateMessageId(row.role, row.timestamp);
      claimed.add(fresh);
      plan.renamed.push([callerId, fresh]);
      plan.inserts.push({ ...row, id: fresh });
      plan.liveIds.push(fresh);
    } else if (s.deleted_at !== null && s.deleted_at !== undefined) {
      // A deleted message comes back only when this page deleted it itself; a deletion made in
      // another window or on another device stands.
      if (t.removed.has(id)) {
        plan.updates.push(row);
        plan.revived.push(id);
        plan.liveIds.push(id);
      }
    } else {
      if (!sameContent(s, row)) plan.updates.push(row);
      plan.liveIds.push(id);
    }
  }
  return plan;
}

async function runMessagePlan(db: WriteDatabase, conversationId: string, plan: MessagePlan): Promise<void> {
  for (const part of chunks(plan.inserts, INSERT_BATCH)) {
    const values: SqlValue[] = [];
    for (const r of part) values.push(r.id, conversationId, r.role, r.content, r.timestamp, r.attached, r.meta);
    await db.execute(
      `INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files, meta) VALUES ${part.map(() => placeholders(7)).join(', ')}`,
      values,
    );
  }
  for (const r of plan.updates) {
    await db.execute('UPDATE messages SET role = ?, content = ?, timestamp = ?, attached_files = ?, meta = ?, deleted_at = NULL WHERE id = ? AND conversation_id = ?', [
      r.role,
      r.content,
      r.timestamp,
      r.attached,
      r.meta,
      r.id,
      conversationId,
    ]);
  }
}

function applyPlan(t: Tracked, plan: MessagePlan, removed: string[]): void {
  for (const [from, to] of plan.renamed) t.renamed.set(from, to);
  for (const id of plan.revived) t.removed.delete(id);
  for (const id of removed) t.removed.add(id);
  t.seen = new Set(plan.liveIds);
}

function validMessages(c: Conversation, warning: string): Message[] {
  return c.messages.filter((m) => {
    if (validateMessage(m)) return true;
    console.warn(warning, m);
    return false;
  });
}

async function createIn(db: WriteDatabase, c: Conversation): Promise<() => void> {
  const existing = await db.select<{ deleted_at: number | null }>('SELECT deleted_at FROM conversations WHERE id = ?', [c.id]);
  // A conversation deleted in another window or on another device is not brought back by a
  // stale copy saving it again.
  if (existing.length > 0 && existing[0]?.deleted_at != null) throw new Error(`Conversation ${c.id} was deleted`);
  const now = nowMs();
  await db.execute('INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)', [c.id, c.title, c.createdAt || now, c.updatedAt || now]);
  const t: Tracked = { seen: new Set(), removed: new Set(), renamed: new Map() };
  const plan = await planMessages(db, c.id, validMessages(c, 'Skipping invalid message in conversation creation'), t);
  await runMessagePlan(db, c.id, plan);
  return () => {
    applyPlan(t, plan, []);
    tracked.set(c.id, t);
  };
}

async function updateIn(db: WriteDatabase, c: Conversation): Promise<() => void> {
  const [row] = await db.select<{ title: string; updated_at: number }>('SELECT title, updated_at FROM conversations WHERE id = ? AND deleted_at IS NULL', [c.id]);
  if (!row) throw new Error(CONVERSATION_NOT_FOUND);
  const t = trackedOf(c.id);
  const messages = validMessages(c, 'Skipping invalid message in conversation update');
  const plan = await planMessages(db, c.id, messages, t);
  const keep = new Set(messages.map((m) => t.renamed.get(m.id) ?? m.id));
  const removed = [...t.seen].filter((id) => !keep.has(id));
  const messagesChange = plan.inserts.length + plan.updates.length + removed.length > 0;
  const conversationChange = messagesChange || row.title !== c.title || (c.updatedAt || 0) > Number(row.updated_at);
  if (conversationChange) {
    await db.execute('UPDATE conversations SET title = ?, updated_at = ? WHERE id = ?', [c.title, c.updatedAt || nowMs(), c.id]);
  }
  const deleted: string[] = [];
  if (removed.length > 0) {
    const at = nowMs();
    for (const part of chunks(removed, LOOKUP_BATCH)) {
      const rows = await db.select<{ id: string }>(
        `UPDATE messages SET deleted_at = ? WHERE conversation_id = ? AND deleted_at IS NULL AND id IN ${placeholders(part.length)} RETURNING id`,
        [at, c.id, ...part],
      );
      for (const r of rows) deleted.push(r.id);
    }
  }
  await runMessagePlan(db, c.id, plan);
  return () => applyPlan(t, plan, deleted);
}

function invalid(): Error {
  return new Error(INVALID_CONVERSATION);
}

export async function createConversation(c: Conversation): Promise<Conversation> {
  if (!validateConversation(c)) throw invalid();
  try {
    const commit = await writeTransaction((db) => createIn(db, c));
    commit();
  } catch (reason) {
    console.error('Failed to create conversation:', reason);
    throw reason;
  }
  scheduleSync();
  signalConversationsChanged();
  return c;
}

export async function updateConversation(c: Conversation): Promise<Conversation> {
  if (!validateConversation(c)) throw invalid();
  try {
    const commit = await writeTransaction((db) => updateIn(db, c));
    commit();
  } catch (reason) {
    console.error('Failed to update conversation:', reason);
    throw reason;
  }
  scheduleSync();
  signalConversationsChanged();
  return c;
}

// Updates the conversation when a live one with its id exists, else creates it; the check and
// the write are one transaction, so two windows saving a new conversation at once cannot both
// create it.
export async function saveConversation(c: Conversation): Promise<Conversation> {
  if (!validateConversation(c)) throw invalid();
  try {
    const commit = await writeTransaction(async (db) => {
      const live = await db.select('SELECT 1 AS x FROM conversations WHERE id = ? AND deleted_at IS NULL', [c.id]);
      return live.length > 0 ? updateIn(db, c) : createIn(db, c);
    });
    commit();
  } catch (reason) {
    console.error('Failed to save conversation:', reason);
    throw reason;
  }
  scheduleSync();
  signalConversationsChanged();
  return c;
}

function validId(id: unknown): id is string {
  if (typeof id === 'string' && id.length > 0) return true;
  console.error('Invalid conversation id');
  return false;
}

export async function getConversationById(id: string): Promise<Conversation | null> {
  if (!validId(id)) return null;
  try {
    const db = await getDatabase();
    const [row] = await db.select<{ id: string; title: string; created_at: number; updated_at: number }>(
      'SELECT id, title, created_at, updated_at FROM conversations WHERE id = ? AND deleted_at IS NULL',
      [id],
    );
    if (!row) return null;
    const rows = await db.select(
      'SELECT id, role, content, timestamp, attached_files, meta FROM messages WHERE conversation_id = ? AND deleted_at IS NULL ORDER BY timestamp ASC, rowid ASC',
      [id],
    );
    const messages = rows.map((r) => mapDbMessage(r, id));
    trackedOf(id).seen = new Set(messages.map((m) => m.id));
    return { id: row.id, title: row.title, messages, createdAt: Number(row.created_at), updatedAt: Number(row.updated_at) };
  } catch (reason) {
    console.error(`Failed to get conversation ${id}:`, reason);
    return null;
  }
}

const PREVIEW_LENGTH = 300;

function preview(content: string): string {
  const folded = content.replace(/\s+/g, ' ').trim();
  // Cut by characters, not UTF-16 units, so an emoji is never halved.
  const chars = Array.from(folded);
  return chars.length > PREVIEW_LENGTH ? chars.slice(0, PREVIEW_LENGTH).join('') : folded;
}

export async function getConversationSummaries(): Promise<ConversationSummary[]> {
  try {
    const db = await getDatabase();
    const conversations = await db.select<{ id: string; title: string; created_at: number; updated_at: number }>(
      'SELECT id, title, created_at, updated_at FROM conversations WHERE deleted_at IS NULL ORDER BY updated_at DESC',
    );
    if (conversations.length === 0) return [];
    const counts = await db.select<{ conversation_id: string; n: number }>(
      `SELECT conversation_id, COUNT(*) AS n FROM messages
       WHERE deleted_at IS NULL AND conversation_id IN (SELECT id FROM conversations WHERE deleted_at IS NULL)
       GROUP BY conversation_id`,
    );
    const firsts = await db.select<{ conversation_id: string; role: string; content: string; rn_first: number; rn_user: number }>(
      `SELECT conversation_id, role, content, rn_first, rn_user FROM (
         SELECT conversation_id, role, content,
           ROW_NUMBER() OVER (PARTITION BY conversation_id ORDER BY timestamp ASC, rowid ASC) AS rn_first,
           ROW_NUMBER() OVER (PARTITION BY conversation_id
                              ORDER BY CASE WHEN role = 'user' THEN 0 ELSE 1 END, timestamp ASC, rowid ASC) AS rn_user
         FROM messages
         WHERE deleted_at IS NULL AND conversation_id IN (SELECT id FROM conversations WHERE deleted_at IS NULL)
       ) WHERE rn_first = 1 OR rn_user = 1`,
    );
    const countOf = new Map(counts.map((r) => [r.conversation_id, Number(r.n)]));
    const previewOf = new Map<string, string>();
    const firstUserOf = new Map<string, string>();
    for (const r of firsts) {
      if (Number(r.rn_first) === 1) previewOf.set(r.conversation_id, preview(r.content));
      if (Number(r.rn_user) === 1 && r.role === 'user') firstUserOf.set(r.conversation_id, r.content);
    }
    return conversations.map((c) => ({
      id: c.id,
      title: c.title,
      createdAt: Number(c.created_at),
      updatedAt: Number(c.updated_at),
      messageCount: countOf.get(c.id) ?? 0,
      preview: previewOf.get(c.id) ?? null,
      firstUserMessage: firstUserOf.get(c.id) ?? null,
    }));
  } catch (reason) {
    console.error('Failed to get conversation summaries:', reason);
    throw reason;
  }
}

// Lower-cases one character at a time and remembers where each piece came from, so that a hit
// found in the folded text maps back onto the original even where folding changes lengths.
function fold(text: string): { folded: string; origin: number[] } {
  let folded = '';
  const origin: number[] = [];
  for (let i = 0; i < text.length;) {
    const ch = String.fromCodePoint(text.codePointAt(i) ?? 0);
    const low = ch.toLowerCase();
    for (let k = 0; k < low.length; k++) origin.push(i);
    folded += low;
    i += ch.length;
  }
  origin.push(text.length);
  return { folded, origin };
}

function foldQuery(query: string): string {
  return fold(query).folded;
}

const SNIPPET_BEFORE = 30;
const SNIPPET_AFTER = 60;

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

// The text around the first case-insensitive hit of `query` in `content`, or null without one.
export function transcriptSnippet(content: string, query: string): string | null {
  const q = foldQuery(query);
  if (!q) return null;
  const { folded, origin } = fold(content);
  const at = folded.indexOf(q);
  if (at < 0) return null;
  const hitStart = origin[at] ?? 0;
  const hitEnd = origin[at + q.length] ?? content.length;
  let from = Math.max(0, hitStart - SNIPPET_BEFORE);
  let to = Math.min(content.length, hitEnd + SNIPPET_AFTER);
  if (from > 0 && isLowSurrogate(content.charCodeAt(from))) from -= 1;
  if (to < content.length && isLowSurrogate(content.charCodeAt(to))) to += 1;
  const body = content.slice(from, to).trim();
  return `${from > 0 ? '…' : ''}${body}${to < content.length ? '…' : ''}`;
}

function likePattern(query: string): string {
  return `%${query.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
}

// SQLite's LIKE folds the case of ASCII letters only; for other letters the usual spellings
// (as typed, lower, upper, capitalised) are asked for as well.
function caseVariants(query: string): string[] {
  if (![...query].some((ch) => (ch.codePointAt(0) ?? 0) > 0x7f)) return [query];
  const chars = Array.from(query);
  const capitalised = (chars[0] ?? '').toUpperCase() + chars.slice(1).join('').toLowerCase();
  return [...new Set([query, query.toLowerCase(), query.toUpperCase(), capitalised])];
}

export async function searchConversationTranscripts(query: string, limit = 2000): Promise<Map<string, string>> {
  const result = new Map<string, string>();
  const q = (query ?? '').trim();
  if (!q) return result;
  try {
    const db = await getDatabase();
    const variants = caseVariants(q);
    const rows = await db.select<{ conversation_id: string; content: string }>(
      `SELECT conversation_id, content FROM messages
       WHERE deleted_at IS NULL AND (${variants.map(() => "content LIKE ? ESCAPE '\\'").join(' OR ')})
         AND conversation_id IN (SELECT id FROM conversations WHERE deleted_at IS NULL)
       ORDER BY conversation_id, timestamp
       LIMIT ?`,
      [...variants.map(likePattern), limit],
    );
    for (const r of rows) {
      if (result.has(r.conversation_id)) continue;
      const snippet = transcriptSnippet(String(r.content ?? ''), q);
      if (snippet !== null) result.set(r.conversation_id, snippet);
    }
    return result;
  } catch (reason) {
    console.error('Failed to search conversation transcripts:', reason);
    return new Map();
  }
}

export async function deleteConversation(id: string): Promise<boolean> {
  if (!validId(id)) return false;
  let deleted: boolean;
  try {
    deleted = await writeTransaction(async (db) => {
      const at = nowMs();
      await db.execute('UPDATE messages SET deleted_at = ? WHERE conversation_id = ? AND deleted_at IS NULL', [at, id]);
      const r = await db.execute('UPDATE conversations SET deleted_at = ? WHERE id = ? AND deleted_at IS NULL', [at, id]);
      return r.rowsAffected > 0;
    });
  } catch (reason) {
    console.error(`Failed to delete conversation ${id}:`, reason);
    throw reason;
  }
  tracked.delete(id);
  scheduleSync();
  signalConversationsChanged();
  return deleted;
}

export async function deleteAllConversations(): Promise<void> {
  try {
    await writeTransaction(async (db) => {
      const at = nowMs();
      await db.execute('UPDATE messages SET deleted_at = ? WHERE deleted_at IS NULL', [at]);
      await db.execute('UPDATE conversations SET deleted_at = ? WHERE deleted_at IS NULL', [at]);
    });
  } catch (reason) {
    console.error('Failed to delete all conversations:', reason);
    throw reason;
  }
  tracked.clear();
  scheduleSync();
  signalConversationsChanged();
}
