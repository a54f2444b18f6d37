// The "sync" function: each user's copy of the replicated tables. Rows are kept per user, per
// adapter and per row id; the row with the larger clock (`updated_at`) wins, ties go to the
// newer write. Every stored row gets a server timestamp from a clock that only grows, and a pull
// gives the rows stamped after the caller's cursor, a page at a time.
//
// A clock more than the allowed skew ahead of the server's is refused (the row is not stored and
// the answer lists it under `refused`): a device whose clock is years ahead would otherwise win
// every later comparison. A stored clock counts for at most its storing time plus the skew, so a
// row stored before this rule cannot freeze either.
//
// One request carries at most `syncMaxRows` rows and is stored `syncApplyBatch` rows per
// transaction with the event loop free in between, so one large request never stalls the other
// callers. The requests of one user run one after the other: nothing else of theirs is stored
// between a request's first and last batch, which the cursor arithmetic below relies on.
import { setImmediate as nextTurn } from 'node:timers/promises';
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
    this.queues = new Map(); // user id -> the end of that user's queue of requests
  }

  // Runs `fn` after the user's earlier requests have finished; gives its result.
  forUser(userId, fn) {
    const before = this.queues.get(userId) ?? Promise.resolve();
    const run = before.then(fn);
    const settled = run.then(
      () => {},
      () => {},
    );
    this.queues.set(userId, settled);
    settled.then(() => {
      if (this.queues.get(userId) === settled) this.queues.delete(userId);
    });
    return run;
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

  static validate(body, maxRows) {
    if (typeof body !== 'object' || body === null || Array.isArray(body)) throw bad('the sync request must be a JSON object');
    const since = body.since ?? 0;
    if (typeof since !== 'number' || !Number.isFinite(since) || since < 0) throw bad('"since" must be a non-negative number');
    const changes = body.changes ?? {};
    if (typeof changes !== 'object' || changes === null || Array.isArray(changes)) throw bad('"changes" must be an object');
    let total = 0;
    for (const [adapter, rows] of Object.entries(changes)) {
      if (!ADAPTERS.includes(adapter)) throw bad(`unknown table "${adapter}" in "changes"`);
      if (!Array.isArray(rows)) throw bad(`"changes.${adapter}" must be a list of rows`);
      total += rows.length;
    }
    if (total > maxRows) {
      throw new HttpError(413, { error: `a sync request carries at most ${maxRows} rows, this one ${total}: send the rest in further requests` });
    }
    for (const [adapter, rows] of Object.entries(changes)) {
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
  async exchange(userId, body) {
    const { config } = this.ctx;
    const { since, changes } = SyncStore.validate(body, config.syncMaxRows);
    const sent = [];
    for (const adapter of ADAPTERS) for (const row of changes[adapter] ?? []) sent.push({ adapter, row });
    return this.forUser(userId, async () => {
      // Rows this request itself stores are not sent back (the client has them); a row the
      // client lost to a newer server copy is, whatever its stamp, so the client converges.
      const firstOwnTs = this.current() + 1;
      const losers = [];
      const refused = [];
      const skew = config.syncClockSkewMs;
      for (let start = 0; start < sent.length; start += config.syncApplyBatch) {
        if (start > 0) await nextTurn();
        this.ctx.db.transaction(() => {
          const ahead = this.ctx.now() + skew;
          for (const { adapter, row } of sent.slice(start, start + config.syncApplyBatch)) {
            const rowId = String(row.id);
            if (row.updated_at > ahead) {
              refused.push({
                table: adapter,
                id: row.id,
                reason:
                  `updated_at ${row.updated_at} is more than ${Math.round(skew / 60_000)} minutes ahead of the server's clock ` +
                  `(${ahead - skew}): check this device's date and time`,
              });
              continue;
            }
            const stored = this.q.row.get(userId, adapter, rowId);
            if (stored && row.updated_at < Math.min(stored.clock, stored.server_ts + skew)) {
              losers.push({ adapter, rowId, ts: stored.server_ts, data: stored.data });
              continue;
            }
            this.q.upsert.run(userId, adapter, rowId, row.updated_at, this.tick(), JSON.stringify(row));
          }
        })();
      }
      return this.ctx.db.transaction(() => this.answer(userId, since, firstOwnTs, losers, refused))();
    });
  }

  // The answer of an exchange: the page of rows after `since` stored before this request's own,
  // and the losers' server copies.
  answer(userId, since, firstOwnTs, losers, refused) {
    const pageSize = this.ctx.config.syncPageSize;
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
    const answer = { changes: out, serverTimestamp, complete };
    if (refused.length) answer.refused = refused;
    return answer;
  }

  // Everything stored for a user, by adapter (test mode's view of the store).
  dump(userId) {
    const out = {};
    for (const r of this.q.all.all(userId)) (out[r.adapter] ??= []).push(JSON.parse(r.data));
    return out;
  }
}
