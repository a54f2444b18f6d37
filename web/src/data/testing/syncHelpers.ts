// What the synchronisation tests do over and over: sign a page in through the server's codes,
// put rows on the server as another device of the user would, and look at a page's state.
import type { LocalServer } from './localServer';
import type { TestPage } from './page';

export type Rows = Array<Record<string, unknown>>;

export async function signIn(page: TestPage, server: LocalServer, email: string): Promise<void> {
  await page.run(async () => {
    await page.auth.sendLoginCode(email);
    await page.auth.verifyLoginCode(email, await server.code(email));
  });
}

// Stores rows on the server for the user through the "sync" function itself, as another device
// would, one request per call (so a later call's rows come after in the server's order).
export async function seed(server: LocalServer, email: string, changes: Record<string, Rows>): Promise<void> {
  const session = await server.control<{ access_token: string }>('POST', '/users', { email });
  const res = await fetch(`${server.config.functionsUrl}/sync`, {
    method: 'POST',
    headers: {
      apikey: server.config.publishableKey,
      Authorization: `Bearer ${session.access_token}`,
      'Content-Type': 'application/json',
    },
    body: JSON.stringify({ since: Number.MAX_SAFE_INTEGER, changes }),
  });
  if (!res.ok) throw new Error(`seeding failed: ${res.status} ${await res.text()}`);
}

export async function syncState(page: TestPage): Promise<Record<string, string | null>> {
  const rows = await page.rows<{ key: string; value: string | null }>('SELECT key, value FROM sync_state');
  return Object.fromEntries(rows.map((r) => [r.key, r.value]));
}

export async function dirtyCounts(page: TestPage): Promise<Record<string, number>> {
  const out: Record<string, number> = {};
  for (const table of ['conversations', 'messages', 'memories', 'system_prompts', 'synced_kv']) {
    const [row] = await page.rows<{ n: number }>(`SELECT count(*) AS n FROM ${table} WHERE dirty = 1`);
    out[table] = row?.n ?? 0;
  }
  return out;
}

// Writes rows as if a pass had stored them: clean, with the given clocks, triggers silenced.
export function storeClean(page: TestPage, sql: string): void {
  page.sql.db.exec(`UPDATE _sync_meta SET applying = 1; ${sql}; UPDATE _sync_meta SET applying = 0;`);
}

export function conversationRow(id: string, clock: number, extra: Record<string, unknown> = {}) {
  return { id, title: `Title ${id}`, created_at: clock, updated_at: clock, deleted_at: null, ...extra };
}

export function messageRow(id: string, conversationId: string, clock: number, extra: Record<string, unknown> = {}) {
  return {
    id,
    conversation_id: conversationId,
    role: 'user',
    content: `content ${id}`,
    timestamp: clock,
    attached_files: null,
    meta: null,
    updated_at: clock,
    deleted_at: null,
    ...extra,
  };
}
