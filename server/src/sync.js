// The "sync" function: each user's copy of the replicated tables. Rows are kept per user, per
// adapter and per row id; the row with the larger clock (`updated_at`) wins, ties go to the
// newer write. Every stored row gets a server timestamp from a clock that only grows, and a pull
// gives the rows stamped after the caller's cursor, a page at a time.
import { HttpError } from './http.js';

export const ADAPTERS = ['conversations', 'messages', 'memories', 'personas', 'kv'];

function bad(message) {
  return new HttpError(400, { error: message });
}

export class SyncStore {
  constructor(ctx) {
    this.ctx = ctx;
    const db = ctx.db;
    this.q = {
      clock: db.prepare("SELECT value FROM meta WHERE key = 'sync_clock'"),
      setClock: db.prepare("INSERT INTO meta (key, value) VALUES ('sync_clock', ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
      row: db.prepare('SELECT clock, server_ts, data FROM sync_rows WHERE user_id = ? AND adapter = ? AND row_id = ?'),
      upsert: db.prepare(`
        INSERT INTO sync_rows (user_id, adapter, row_id, clock, server_ts, data) VALUES (?, ?, ?, ?, ?, ?)
        ON CONFLICT (user_id, adapter, row_id) DO UPDATE SET
          clock = excluded.clock, server_ts = excluded.server_ts, data = excluded.data`),
      page: db.prepare(`
        SELECT adapter, row_id, server_ts, data FROM sync_rows
        WHERE user_id = ? AND server_ts > ? AND server_ts < ? ORDER BY server_ts LIMIT ?`),
      all: db.prepare('SELECT adapter, data FROM sync_rows WHERE user_id = ? ORDER BY server_ts'),
    };
  }

  // The next server timestamp: wall-clock milliseconds, but always above the last one given,
  // so a clock set back never makes a cursor skip rows.
  tick() {
    const last = Number(this.q.clock.get()?.value ?? 0);
    const next = Math.max(this.ctx.now(), last + 1);
    this.q.setClock.run(String(next));
    return next;
  }

  current() {
    return Number(this.q.clock.get()?.value ?? 0);
  }

  static validate(body) {
    if (typeof body !== 'object' || body === null || Array.isArray(body)) throw bad('the sync request must be a JSON object');
    const since = body.since ?? 0;
    if (typeof since !== 'number' || !Number.isFinite(since) || since < 0) throw bad('"since" must be a non-negative number');
    const changes = body.changes ?? {};
    if (typeof changes !== 'object' || changes === null || Array.isArray(changes)) throw bad('"changes" must be an object');
    for (const [adapter, rows] of Object.entries(changes)) {
      if (!ADAPTERS.includes(adapter)) throw bad(`unknown table "${adapter}" in "changes"`);
      if (!Array.isArray(rows)) throw bad(`"changes.${adapter}" must be a list of rows`);
      rows.forEach((row, i) => {
        if (typeof row !== 'object' || row === null || Array.isArray(row)) throw bad(`changes.${adapter}[${i}] is not a row object`);
        if (!(typeof row.id === 'string' && row.id !== '') && !(typeof row.id === 'number' && Number.isFinite(row.id))) {
          throw bad(`changes.${adapter}[${i}] has no "id"`);
        }
        if (typeof row.updated_at !== 'number' || !Number.isFinite(row.updated_at)) {
          throw bad(`changes.${adapter}[${i}] has no numeric "updated_at"`);
        }
      });
    }
    return { since, changes };
  }

  // One exchange: store what the client sent, then give what changed since its cursor.
  exchange(userId, body) {
    const { since, changes } = SyncStore.validate(body);
    const pageSize = this.ctx.config.syncPageSize;
    return this.ctx.db.transaction(() => {
      // Rows this request itself stored are not sent back (the client has them); a row the
      // client lost to a newer server copy is, whatever its stamp, so the client converges.
      const firstOwnTs = this.current() + 1;
      const losers = [];
      for (const adapter of ADAPTERS) {
        for (const row of changes[adapter] ?? []) {
          const rowId = String(row.id);
          const stored = this.q.row.get(userId, adapter, rowId);
          if (stored && row.updated_at < stored.clock) {
            losers.push({ adapter, rowId, ts: stored.server_ts, data: stored.data });
            continue;
          }
          this.q.upsert.run(userId, adapter, rowId, row.updated_at, this.tick(), JSON.stringify(row));
        }
      }
      const rows = this.q.page.all(userId, since, firstOwnTs, pageSize + 1);
      const complete = rows.length <= pageSize;
      const pageRows = complete ? rows : rows.slice(0, pageSize);
      // A full page ends the cursor at its last row; the rest follows with the next pass.
      const serverTimestamp = complete ? Math.max(this.current(), since) : pageRows[pageRows.length - 1].server_ts;
      const seen = new Set(pageRows.map((r) => `${r.adapter}\u0000${r.row_id}`));
      for (const l of losers) {
        if (!seen.has(`${l.adapter}\u0000${l.rowId}`)) pageRows.push({ adapter: l.adapter, row_id: l.rowId, data: l.data });
      }
      const out = {};
      for (const r of pageRows) (out[r.adapter] ??= []).push(JSON.parse(r.data));
      return { changes: out, serverTimestamp, complete };
    })();
  }

  // Everything stored for a user, by adapter (test mode's view of the store).
  dump(userId) {
    const out = {};
    for (const r of this.q.all.all(userId)) (out[r.adapter] ??= []).push(JSON.parse(r.data));
    return out;
  }
}
