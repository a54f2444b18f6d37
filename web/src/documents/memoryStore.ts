// The document memory's rows (`memories`): chunks with their vectors, inserted per document with
// one creation time, searched by cosine similarity, listed per source, soft-deleted.
//
// Searching keeps this page's parsed vectors in memory, keyed by row id and `updated_at`. A search
// first reads one aggregate row of the live chunks with vectors; when it is what the page saw
// last, the vectors in memory are current and nothing else is read. Otherwise the page reads the
// ids and clocks alone and loads (and parses) only the rows it does not hold in that version.
// Moving every stored vector into the page for every question would take seconds per question.
import {
  batches,
  getDatabase,
  nowMs,
  placeholders,
  scheduleSync,
  writeTransaction,
  type ReadDatabase,
  type SqlValue,
  type WriteDatabase,
} from '../data';
import { dot, vectorNorm } from './text';

export type MemoryKind = 'file' | 'conversation' | 'note' | 'summary';

export interface MemoryChunk {
  id: string;
  kind: MemoryKind;
  content: string;
  source: string | null;
  source_label: string | null;
  embedding: number[] | null;
  created_at: number;
  session_id: string | null;
}

export interface MemoryHit {
  record: MemoryChunk;
  score: number;
}

export interface MemorySource {
  source: string;
  source_label: string | null;
  kind: MemoryKind;
  chunks: number;
  created_at: number;
}

export interface NewMemory {
  kind: MemoryKind;
  content: string;
  embedding: readonly number[];
  source: string | null;
  sourceLabel: string | null;
  sessionId?: string | null;
}

export interface ScopeOptions {
  sessionId?: string | null;
  includeGlobal?: boolean;
  allScopes?: boolean;
}

export interface SearchOptions extends ScopeOptions {
  topK?: number;
  minScore?: number;
  kinds?: readonly MemoryKind[];
  excludeSources?: readonly string[];
  from?: number;
  to?: number;
}

export interface CountOptions extends ScopeOptions {
  kinds?: readonly MemoryKind[];
  query?: string;
  from?: number;
  to?: number;
}

// Rows per multi-row INSERT (each row carries a long vector text).
const INSERT_BATCH = 25;
// Rows per read when loading vectors: keeps each reply to the page a few megabytes.
const LOAD_BATCH = 250;

export function generateMemoryId(now: number = nowMs()): string {
  return `mem_${now}_${Math.random().toString(36).slice(2, 10)}`;
}

// The scope condition of memory queries: none over all scopes; for a session, its rows (and the
// global ones when asked); without a session, the global rows.
export function scopeCondition(options: ScopeOptions): { sql: string; values: SqlValue[] } | null {
  if (options.allScopes) return null;
  const session = options.sessionId ?? null;
  if (session === null) return { sql: 'session_id IS NULL', values: [] };
  if (options.includeGlobal ?? true) return { sql: '(session_id = ? OR session_id IS NULL)', values: [session] };
  return { sql: 'session_id = ?', values: [session] };
}

// A LIKE pattern matching `text` anywhere, its own "\", "%" and "_" taken literally.
export function likePattern(text: string): string {
  return `%${text.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
}

function parseVector(text: unknown): number[] | null {
  if (typeof text !== 'string') return null;
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) && value.every((n) => typeof n === 'number') ? (value as number[]) : null;
  } catch {
    return null;
  }
}

interface ChunkRow {
  id: string;
  kind: MemoryKind;
  content: string;
  source: string | null;
  source_label: string | null;
  embedding: string | null;
  created_at: number;
  session_id: string | null;
}

function toChunk(row: ChunkRow): MemoryChunk {
  return {
    id: row.id,
    kind: row.kind,
    content: row.content,
    source: row.source ?? null,
    source_label: row.source_label ?? null,
    embedding: parseVector(row.embedding),
    created_at: row.created_at,
    session_id: row.session_id ?? null,
  };
}

// The INSERT statements for `records`, in their order, all with `createdAt`.
function insertStatements(records: readonly NewMemory[], createdAt: number): Array<{ sql: string; values: SqlValue[] }> {
  return batches(records, INSERT_BATCH).map((part) => {
    const values: SqlValue[] = [];
    for (const r of part) {
      values.push(generateMemoryId(createdAt), r.kind, r.content, r.source, r.sourceLabel, JSON.stringify(r.embedding), createdAt, r.sessionId ?? null, createdAt);
    }
    return {
      sql:
        'INSERT INTO memories (id, kind, content, source, source_label, embedding, created_at, session_id, updated_at, deleted_at, dirty) VALUES ' +
        part.map(() => '(?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, 1)').join(', '),
      values,
    };
  });
}

// Inside the caller's transaction: the records in their order, one creation time for all.
export async function insertMemoriesIn(db: WriteDatabase, records: readonly NewMemory[], createdAt: number = nowMs()): Promise<number> {
  for (const { sql, values } of insertStatements(records, createdAt)) await db.execute(sql, values);
  return records.length;
}

// Inside the caller's transaction: soft-deletes the live chunks of `source`.
export async function deleteSourceIn(db: WriteDatabase, source: string, now: number = nowMs()): Promise<number> {
  const { rowsAffected } = await db.execute('UPDATE memories SET deleted_at = ?, updated_at = ?, dirty = 1 WHERE source = ? AND deleted_at IS NULL', [
    now,
    now,
    source,
  ]);
  return rowsAffected;
}

export async function insertMemories(records: readonly NewMemory[]): Promise<number> {
  if (records.length === 0) return 0;
  const n = await writeTransaction((db) => insertMemoriesIn(db, records));
  scheduleSync();
  return n;
}

export async function deleteMemoriesBySource(source: string): Promise<void> {
  await writeTransaction((db) => deleteSourceIn(db, source));
  scheduleSync();
}

// Live chunks of one source in chunk order, vectors parsed.
export async function getMemoriesBySource(source: string): Promise<MemoryChunk[]> {
  const db = await getDatabase();
  const rows = await db.select<ChunkRow>(
    `SELECT id, kind, content, source, source_label, embedding, created_at, session_id FROM memories
     WHERE source = ? AND deleted_at IS NULL ORDER BY created_at, rowid`,
    [source],
  );
  return rows.map(toChunk);
}

// The chunk texts of one source in order, without their vectors.
export async function getChunkTexts(source: string): Promise<string[]> {
  const db = await getDatabase();
  const rows = await db.select<{ content: string }>(
    'SELECT content FROM memories WHERE source = ? AND deleted_at IS NULL ORDER BY created_at, rowid',
    [source],
  );
  return rows.map((r) => r.content);
}

export async function listMemorySources(sessionId: string | null = null, allScopes = false): Promise<MemorySource[]> {
  const scope = scopeCondition({ sessionId, includeGlobal: false, allScopes });
  const db = await getDatabase();
  return db.select<MemorySource>(
    `SELECT source, MAX(source_label) AS source_label, kind, COUNT(*) AS chunks, MAX(created_at) AS created_at
     FROM memories WHERE deleted_at IS NULL AND source IS NOT NULL ${scope ? `AND ${scope.sql}` : ''}
     GROUP BY source, kind ORDER BY MAX(created_at) DESC, MAX(rowid) DESC`,
    scope?.values ?? [],
  );
}

export async function countMemoriesFiltered(options: CountOptions = {}): Promise<number> {
  const where = ['deleted_at IS NULL'];
  const values: SqlValue[] = [];
  if (options.kinds && options.kinds.length > 0) {
    where.push(`kind IN ${placeholders(options.kinds.length)}`);
    values.push(...options.kinds);
  }
  const query = options.query?.trim() ?? '';
  if (query !== '') {
    where.push("content LIKE ? ESCAPE '\\'");
    values.push(likePattern(query));
  }
  if (options.from !== undefined) {
    where.push('created_at >= ?');
    values.push(options.from);
  }
  if (options.to !== undefined) {
    where.push('created_at <= ?');
    values.push(options.to);
  }
  const scope = scopeCondition(options);
  if (scope) {
    where.push(scope.sql);
    values.push(...scope.values);
  }
  const db = await getDatabase();
  const [row] = await db.select<{ n: number }>(`SELECT COUNT(*) AS n FROM memories WHERE ${where.join(' AND ')}`, values);
  return row?.n ?? 0;
}

// --- vectors in memory ----------------------------------------------------------------------

interface CachedVector {
  id: string;
  updatedAt: number;
  kind: MemoryKind;
  source: string | null;
  sessionId: string | null;
  createdAt: number;
  // null: the stored vector does not parse; such a chunk is never a hit.
  vector: Float32Array | null;
  norm: number;
}

const LIVE_WITH_VECTORS = 'deleted_at IS NULL AND embedding IS NOT NULL';

let cachedSignature: string | null = null;
let cached = new Map<string, CachedVector>();
let refreshing: Promise<void> | null = null;

// Statistics of the last search, for the benchmark and the tests.
export const vectorCacheStats = { loads: 0, rowsLoaded: 0, checks: 0 };

export function forgetCachedVectors(): void {
  cachedSignature = null;
  cached = new Map();
}

async function signature(db: ReadDatabase): Promise<string> {
  const [row] = await db.select<Record<string, unknown>>(
    `SELECT COUNT(*) AS n, MAX(updated_at) AS u, TOTAL(updated_at) AS t, MAX(rowid) AS r FROM memories WHERE ${LIVE_WITH_VECTORS}`,
  );
  return JSON.stringify([row?.n, row?.u, row?.t, row?.r]);
}

async function refresh(db: ReadDatabase): Promise<void> {
  vectorCacheStats.checks++;
  const seen = await signature(db);
  if (seen === cachedSignature) return;
  const rows = await db.select<{ id: string; updated_at: number | null }>(
    `SELECT id, updated_at FROM memories WHERE ${LIVE_WITH_VECTORS} ORDER BY created_at, rowid`,
  );
  const next = new Map<string, CachedVector>();
  const missing: string[] = [];
  for (const r of rows) {
    const have = cached.get(r.id);
    if (have && have.updatedAt === (r.updated_at ?? 0)) next.set(r.id, have);
    else missing.push(r.id);
  }
  if (missing.length > 0) vectorCacheStats.loads++;
  for (const ids of batches(missing, LOAD_BATCH)) {
    const loaded = await db.select<{
      id: string;
      updated_at: number | null;
      kind: MemoryKind;
      source: string | null;
      session_id: string | null;
      created_at: number;
      embedding: string | null;
    }>(
      `SELECT id, updated_at, kind, source, session_id, created_at, embedding FROM memories WHERE id IN ${placeholders(ids.length)} AND ${LIVE_WITH_VECTORS}`,
      ids,
    );
    vectorCacheStats.rowsLoaded += loaded.length;
    for (const r of loaded) {
      const parsed = parseVector(r.embedding);
      const vector = parsed ? Float32Array.from(parsed) : null;
      next.set(r.id, {
        id: r.id,
        updatedAt: r.updated_at ?? 0,
        kind: r.kind,
        source: r.source ?? null,
        sessionId: r.session_id ?? null,
        createdAt: r.created_at,
        vector,
        norm: vector ? vectorNorm(vector) : 0,
      });
    }
  }
  // In the stored order, so that equal scores keep it.
  const ordered = new Map<string, CachedVector>();
  for (const r of rows) {
    const c = next.get(r.id);
    if (c) ordered.set(r.id, c);
  }
  cached = ordered;
  // Rows that changed while loading are caught by the next search's check.
  cachedSignature = seen;
}

// One refresh at a time per page; searches meanwhile wait for it.
async function currentVectors(db: ReadDatabase): Promise<Map<string, CachedVector>> {
  while (refreshing) await refreshing;
  refreshing = refresh(db).finally(() => {
    refreshing = null;
  });
  await refreshing;
  return cached;
}

function inScope(c: CachedVector, options: ScopeOptions): boolean {
  if (options.allScopes) return true;
  const session = options.sessionId ?? null;
  if (session === null) return c.sessionId === null;
  return c.sessionId === session || ((options.includeGlobal ?? true) && c.sessionId === null);
}

export async function searchMemories(queryEmbedding: readonly number[], options: SearchOptions = {}): Promise<MemoryHit[]> {
  const topK = options.topK ?? 4;
  const minScore = options.minScore ?? 0.2;
  const kinds = options.kinds && options.kinds.length > 0 ? new Set(options.kinds) : null;
  const excluded = new Set(options.excludeSources ?? []);
  const db = await getDatabase();
  const vectors = await currentVectors(db);
  const queryNorm = vectorNorm(queryEmbedding);
  const scored: Array<{ id: string; score: number; order: number }> = [];
  if (queryNorm > 0) {
    let order = 0;
    for (const c of vectors.values()) {
      order++;
      if (!c.vector || (kinds && !kinds.has(c.kind)) || (c.source !== null && excluded.has(c.source))) continue;
      if ((options.from !== undefined && c.createdAt < options.from) || (options.to !== undefined && c.createdAt > options.to)) continue;
      if (!inScope(c, options)) continue;
      const score = c.vector.length === queryEmbedding.length && c.norm > 0 ? dot(queryEmbedding, c.vector) / (queryNorm * c.norm) : 0;
      if (score >= minScore) scored.push({ id: c.id, score, order });
    }
  }
  scored.sort((a, b) => b.score - a.score || a.order - b.order);
  const top = scored.slice(0, Math.max(0, topK));
  if (top.length === 0) return [];
  const rows = await db.select<ChunkRow>(
    `SELECT id, kind, content, source, source_label, embedding, created_at, session_id FROM memories WHERE id IN ${placeholders(top.length)}`,
    top.map((t) => t.id),
  );
  const byId = new Map(rows.map((r) => [r.id, r]));
  const hits: MemoryHit[] = [];
  for (const t of top) {
    const row = byId.get(t.id);
    if (row) hits.push({ record: toChunk(row), score: t.score });
  }
  return hits;
}
