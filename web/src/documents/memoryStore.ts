// The document memory's rows (`memories`): chunks with their vectors, inserted per document with
// one creation time, searched by cosine similarity, listed per source, soft-deleted.
//
// A vector is stored as a BLOB of 32-bit floats and scored where it is stored: a search is one
// statement that ranks the rows by `cosine_similarity` (a function of the program's database
// layer) and reads back only the best, so no vector crosses to the page but those of the hits,
// and the page keeps none.
import { batches, getDatabase, nowMs, placeholders, scheduleSync, writeTransaction, type SqlValue, type WriteDatabase } from '../data';
import { vectorNorm } from './text';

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

// Rows per multi-row INSERT (each row carries its vector's bytes).
const INSERT_BATCH = 25;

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

// The bytes the database stores for a vector: its elements as 32-bit floats.
function vectorBytes(vector: readonly number[]): Uint8Array {
  return new Uint8Array(Float32Array.from(vector).buffer);
}

// A vector as reads give it (`vector_to_json`): its floats in the fewest digits that read back as
// them. A text that was no vector when the vectors became BLOBs (or that a peer sent) comes back
// as it is, and is a vector only if it parses as one.
function storedVector(text: unknown): number[] | null {
  if (typeof text !== 'string') return null;
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) && value.every((n) => typeof n === 'number') ? (value as number[]) : null;
  } catch {
    return null;
  }
}

// The columns of a chunk as the page reads them.
const CHUNK_COLUMNS = 'id, kind, content, source, source_label, vector_to_json(embedding) AS embedding, created_at, session_id';

interface ChunkRow {
  id: string;
  kind: MemoryKind;
  content: string;
  source: string | null;
  source_label: string | null;
  embedding: unknown;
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
    embedding: storedVector(row.embedding),
    created_at: row.created_at,
    session_id: row.session_id ?? null,
  };
}

// The INSERT statements for `records`, in their order, all with `createdAt`.
function insertStatements(records: readonly NewMemory[], createdAt: number): Array<{ sql: string; values: SqlValue[] }> {
  return batches(records, INSERT_BATCH).map((part) => {
    const values: SqlValue[] = [];
    for (const r of part) {
      values.push(generateMemoryId(createdAt), r.kind, r.content, r.source, r.sourceLabel, vectorBytes(r.embedding), createdAt, r.sessionId ?? null, createdAt);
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
  const { rowsAffected } = await db.execute('UPDATE memories SET deleted_at = ?, updated_at = ?, dirty = 1 WHERE source = ? AND deleted_at IS NULL', [now, now, source]);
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
  const rows = await db.select<ChunkRow>(`SELECT ${CHUNK_COLUMNS} FROM memories WHERE source = ? AND deleted_at IS NULL ORDER BY created_at, rowid`, [source]);
  return rows.map(toChunk);
}

// The chunk texts of one source in order, without their vectors.
export async function getChunkTexts(source: string): Promise<string[]> {
  const db = await getDatabase();
  const rows = await db.select<{ content: string }>('SELECT content FROM memories WHERE source = ? AND deleted_at IS NULL ORDER BY created_at, rowid', [source]);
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

// The search: the live chunks with a vector that the filters let through, ranked by their
// similarity with the query in the database, the best `topK` read back. Equal scores keep the
// stored order (creation time, then insertion). A stored value that is no vector scores NULL and
// is never a hit; one of another length scores 0.
export async function searchMemories(queryEmbedding: readonly number[], options: SearchOptions = {}): Promise<MemoryHit[]> {
  const topK = Math.floor(options.topK ?? 4);
  const minScore = options.minScore ?? 0.2;
  // A query without a direction is similar to nothing.
  if (topK <= 0 || !(vectorNorm(queryEmbedding) > 0)) return [];
  const where = ['deleted_at IS NULL', 'embedding IS NOT NULL'];
  // The query goes as JSON text, in the call itself: bytes would take an upload of their own
  // before it, which costs more than the text for a vector of this size.
  const values: SqlValue[] = [JSON.stringify(queryEmbedding)];
  if (options.kinds && options.kinds.length > 0) {
    where.push(`kind IN ${placeholders(options.kinds.length)}`);
    values.push(...options.kinds);
  }
  const excluded = [...new Set(options.excludeSources ?? [])];
  if (excluded.length > 0) {
    where.push(`(source IS NULL OR source NOT IN ${placeholders(excluded.length)})`);
    values.push(...excluded);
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
  values.push(topK, minScore);
  // The threshold is applied to the best `topK`: it cuts the end of the same order, so the hits
  // are those of filtering first, and each row is scored once.
  const db = await getDatabase();
  const rows = await db.select<ChunkRow & { score: number }>(
    `SELECT m.id, m.kind, m.content, m.source, m.source_label, vector_to_json(m.embedding) AS embedding, m.created_at,
       m.session_id, best.score
     FROM (SELECT rowid AS r, created_at, cosine_similarity(embedding, vector_from_json(?)) AS score FROM memories
           WHERE ${where.join(' AND ')} ORDER BY score DESC, created_at, rowid LIMIT ?) AS best
     JOIN memories AS m ON m.rowid = best.r
     WHERE best.score >= ? ORDER BY best.score DESC, best.created_at, best.r`,
    values,
  );
  return rows.map((row) => ({ record: toChunk(row), score: row.score }));
}
