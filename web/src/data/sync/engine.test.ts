// @vitest-environment jsdom
// The synchronisation engine against the local server in test mode and the real schema.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setUpLocalServer } from '../testing/localServer';
import { newDevice, openPage, type Device, type TestPage } from '../testing/page';
import { setUpScratch } from '../testing/scratch';
import { conversationRow, dirtyCounts, messageRow, seed, signIn, storeClean, syncState } from '../testing/syncHelpers';
import type { Conversation, Message } from '../types';

const server = setUpLocalServer();
const pages: TestPage[] = [];
const scratch = setUpScratch('tavelin-sync-', pages, ['warn', 'error']);
let n = 0;
let email: string;

beforeEach(() => {
  email = `user${++n}@example.com`;
});

async function page(device: Device, label = 'main', fetchImpl?: typeof fetch): Promise<TestPage> {
  const p = await openPage({ device, label, backend: server.config, fetch: fetchImpl });
  pages.push(p);
  return p;
}

async function signedInPage(address = email, device = newDevice('desk', scratch.file(`${address}.db`))): Promise<TestPage> {
  const p = await page(device);
  await signIn(p, server, address);
  return p;
}

function conv(id: string, messages: Message[]): Conversation {
  return { id, title: 'Standup', messages, createdAt: 1000, updatedAt: 2000 };
}

function line(id: string, timestamp: number, content = `line ${id}`): Message {
  return { id, role: 'user', content, timestamp, origin: 'transcript', speaker: 'Them' };
}

async function sync(p: TestPage) {
  await p.run((d) => d.runSync());
  return p.data.getSyncStatus();
}

describe('a pass', () => {
  it('sends local rows in the wire shapes, stores the cursor and really clears the dirty flags', async () => {
    const p = await signedInPage();
    await p.data.saveConversation(conv('conv_1', [line('m1', 10)]));
    const persona = await p.data.createSystemPrompt({ name: 'Coach', prompt: 'Be brief.' });
    await p.run((d) => d.setSyncedItem('stt_language', 'de'));

    expect(await sync(p)).toMatchObject({ status: 'success', error: null, lastSyncedAt: expect.any(Number) });
    const stored = await server.stored(email);
    expect(Object.keys(stored.conversations![0]!).sort()).toEqual(['created_at', 'deleted_at', 'id', 'title', 'updated_at']);
    expect(stored.messages).toEqual([
      expect.objectContaining({ id: 'm1', conversation_id: 'conv_1', role: 'user', content: 'line m1', timestamp: 10, attached_files: null }),
    ]);
    expect(JSON.parse(stored.messages![0]!.meta as string)).toEqual({ speaker: 'Them', origin: 'transcript' });
    expect(stored.personas).toEqual([
      { id: persona.sync_id, name: 'Coach', prompt: 'Be brief.', created_at: persona.created_at, updated_at: persona.sync_updated_at, deleted_at: null },
    ]);
    expect(stored.kv).toEqual([{ id: 'stt_language', value: 'de', updated_at: expect.any(Number), deleted_at: null }]);

    expect(await dirtyCounts(p)).toEqual({ conversations: 0, messages: 0, memories: 0, system_prompts: 0, synced_kv: 0 });
    const state = await syncState(p);
    expect(state.user_id).toEqual(expect.any(String));
    expect(Number(state.cursor)).toBeGreaterThan(0);
    expect(state.repull_version).toBe('2');

    // Nothing changed: the next pass sends nothing.
    await sync(p);
    const requests = await server.syncRequests();
    expect(requests.at(-1)).toEqual({ since: Number(state.cursor), changes: {} });
  });

  it('keeps an edit made while its pass is in flight dirty, and sends it with the next', async () => {
    let release: () => void = () => {};
    let sent: () => void = () => {};
    const inFlight = new Promise<void>((r) => (sent = r));
    let gate: Promise<void> | null = null;
    const gated: typeof fetch = async (input, init) => {
      if (gate && String(input).endsWith('/functions/v1/sync')) {
        sent();
        await gate;
      }
      return fetch(input, init);
    };
    const p = await page(newDevice('desk', scratch.file('a.db')), 'main', gated);
    await signIn(p, server, email);
    const c = conv('conv_edit', [line('m1', 10, 'first words')]);
    await p.data.saveConversation(c);

    gate = new Promise<void>((r) => (release = r));
    const pass = sync(p);
    await inFlight;
    await p.data.saveConversation({ ...c, messages: [line('m1', 10, 'corrected words')] });
    release();
    gate = null;
    expect(await pass).toMatchObject({ status: 'success' });

    const [m1] = await p.rows<{ content: string; dirty: number }>("SELECT content, dirty FROM messages WHERE id = 'm1'");
    expect(m1).toEqual({ content: 'corrected words', dirty: 1 });
    expect((await server.stored(email)).messages?.[0]?.content).toBe('first words');

    await sync(p);
    expect((await server.stored(email)).messages?.[0]?.content).toBe('corrected words');
    expect((await dirtyCounts(p)).messages).toBe(0);
  });

  it('a pass asked for while one runs settles only once the change made meanwhile is sent; callers meanwhile share it', async () => {
    let release: () => void = () => {};
    let sent: () => void = () => {};
    const inFlight = new Promise<void>((r) => (sent = r));
    let gate: Promise<void> | null = null;
    const gated: typeof fetch = async (input, init) => {
      if (gate && String(input).endsWith('/functions/v1/sync')) {
        sent();
        await gate;
      }
      return fetch(input, init);
    };
    const p = await page(newDevice('desk', scratch.file('a.db')), 'main', gated);
    await signIn(p, server, email);
    await sync(p);
    const before = (await server.syncRequests()).length;

    gate = new Promise<void>((r) => (release = r));
    const first = p.run((d) => d.runSync());
    await inFlight;
    await p.data.saveConversation(conv('conv_late', [line('m1', 10, 'said during the pass')]));
    const second = p.run((d) => d.runSync());
    const third = p.run((d) => d.runSync());
    gate = null;
    release();
    await Promise.all([first, second, third]);

    expect((await server.stored(email)).messages?.map((m) => m.content)).toEqual(['said during the pass']);
    expect((await dirtyCounts(p)).messages).toBe(0);
    // The running pass and one follow-up, not one per caller.
    expect((await server.syncRequests()).length - before).toBe(2);
  });

  it.each([
    // [the local row's clock, the received row's clock, the content kept]
    ['a received row newer than the local one', 100, 200, 'from the server'],
    ['a tie', 200, 200, 'from the server'],
    ['an older received row', 300, 200, 'local'],
    ['a local row without a clock', null, 200, 'from the server'],
  ])('with %s (local clock %s, received %s) keeps the %s content', async (_case, localClock, receivedClock, kept) => {
    const p = await signedInPage();
    await sync(p);
    storeClean(
      p,
      `INSERT INTO conversations (id, title, created_at, updated_at, dirty) VALUES ('c', 'T', 1, 1, 0);
       INSERT INTO messages (id, conversation_id, role, content, timestamp, updated_at, dirty)
         VALUES ('m', 'c', 'user', 'local', 1, ${localClock === null ? 'NULL' : localClock}, 0)`,
    );
    await seed(server, email, { messages: [messageRow('m', 'c', receivedClock, { content: 'from the server' })] });
    await sync(p);
    const [m] = await p.rows<{ content: string; dirty: number }>("SELECT content, dirty FROM messages WHERE id = 'm'");
    expect(m).toEqual({ content: kept === 'local' ? 'local' : 'from the server', dirty: 0 });
  });

  it('leaves rows dirty and says "error" when the server fails, and recovers', async () => {
    const p = await signedInPage();
    await p.data.saveConversation(conv('conv_500', [line('m1', 10)]));
    await sync(p);
    await p.data.saveConversation(conv('conv_500', [line('m1', 10), line('m2', 20)]));
    const before = await syncState(p);

    await server.control('PUT', '/functions/sync', { status: 500, body: 'the store is down' });
    expect(await sync(p)).toMatchObject({ status: 'error', error: 'Backend sync error 500: the store is down' });
    expect(await dirtyCounts(p)).toMatchObject({ conversations: 1, messages: 1 });
    expect((await syncState(p)).cursor).toBe(before.cursor);

    await server.control('DELETE', '/functions/sync');
    expect(await sync(p)).toMatchObject({ status: 'success', error: null });
    expect(await dirtyCounts(p)).toMatchObject({ conversations: 0, messages: 0 });
    expect((await server.stored(email)).messages).toHaveLength(2);
  });

  it('takes a response without a numeric serverTimestamp as an error, not a cursor', async () => {
    const p = await signedInPage();
    await sync(p);
    const before = await syncState(p);
    await server.control('PUT', '/functions/sync', {
      body: { changes: { kv: [{ id: 'stt_language', value: 'fr', updated_at: 5, deleted_at: null }] }, complete: true },
    });
    expect(await sync(p)).toMatchObject({ status: 'error', error: expect.stringContaining('serverTimestamp') });
    expect(await syncState(p)).toEqual(before);
    expect(await p.rows('SELECT key FROM synced_kv')).toEqual([]);
  });

  it('stops one synchronisation after 100 passes; the next goes on from there', async () => {
    const p = await signedInPage();
    await sync(p);
    await server.control('POST', '/config', { syncPageSize: 1 });
    const rows = Array.from({ length: 150 }, (_, i) => ({ id: `k${i}`, value: String(i), updated_at: 1000 + i, deleted_at: null }));
    await seed(server, email, { kv: rows });
    await server.control('DELETE', '/requests');

    await sync(p);
    expect(await server.syncRequests()).toHaveLength(100);
    expect(await p.rows('SELECT count(*) AS n FROM synced_kv')).toEqual([{ n: 100 }]);

    await server.control('DELETE', '/requests');
    expect(await sync(p)).toMatchObject({ status: 'success' });
    expect(await server.syncRequests()).toHaveLength(50);
    expect(await p.rows('SELECT count(*) AS n FROM synced_kv')).toEqual([{ n: 150 }]);
    await server.control('POST', '/config', { syncPageSize: 1000 });
  });

  it.each([
    ['an older re-pull version', '1'],
    ['no re-pull version', null],
  ])('pulls everything again from 0 with %s', async (_case, version) => {
    const p = await signedInPage();
    await seed(server, email, { kv: [{ id: 'stt_language', value: 'it', updated_at: 5, deleted_at: null }] });
    await sync(p);
    storeClean(
      p,
      `DELETE FROM synced_kv; ${version === null ? "DELETE FROM sync_state WHERE key = 'repull_version'" : `UPDATE sync_state SET value = '${version}' WHERE key = 'repull_version'`}`,
    );
    await server.control('DELETE', '/requests');

    await sync(p);
    expect((await server.syncRequests())[0]?.since).toBe(0);
    expect((await syncState(p)).repull_version).toBe('2');
    expect(await p.rows('SELECT key, value FROM synced_kv')).toEqual([{ key: 'stt_language', value: 'it' }]);
  });
});

describe('received rows', () => {
  it('keeps messages whose conversation comes in a later page, and stores them when it arrives', async () => {
    const p = await signedInPage();
    await sync(p);
    await server.control('POST', '/config', { syncPageSize: 1 });
    // The messages reach the server before their conversation, so they come in earlier pages.
    await seed(server, email, { messages: [messageRow('m1', 'c_late', 100), messageRow('m2', 'c_late', 101)] });
    await seed(server, email, { conversations: [conversationRow('c_late', 102)] });
    await sync(p);
    expect(await p.rows("SELECT id FROM messages WHERE conversation_id = 'c_late' ORDER BY id")).toEqual([{ id: 'm1' }, { id: 'm2' }]);
    expect((await syncState(p)).pending_rows).toBeUndefined();

    // A parent that only comes with a later synchronisation: the row waits for it, the cursor moves on.
    await server.control('POST', '/config', { syncPageSize: 1000 });
    await seed(server, email, { messages: [messageRow('m3', 'c_later', 200)] });
    await sync(p);
    const waiting = await syncState(p);
    expect(JSON.parse(waiting.pending_rows!)).toEqual([{ adapter: 'messages', row: expect.objectContaining({ id: 'm3' }) }]);
    await seed(server, email, { conversations: [conversationRow('c_later', 201)] });
    await sync(p);
    expect(await p.rows("SELECT id, dirty FROM messages WHERE id = 'm3'")).toEqual([{ id: 'm3', dirty: 0 }]);
    expect((await syncState(p)).pending_rows).toBeUndefined();
  });

  it('writes only the known columns of checked rows', async () => {
    const p = await signedInPage();
    await p.data.createSystemPrompt({ name: 'Mine', prompt: 'local persona' });
    await sync(p);
    await seed(server, email, {
      conversations: [
        conversationRow('c_ok', 10, { dirty: 1, rowid: 999, 'title) VALUES (1); DROP TABLE messages; --': 'x' }),
        conversationRow('c_bad', 10, { title: 42 }),
      ],
      personas: [{ id: '7', name: 'Theirs', prompt: 'remote persona', created_at: '2024-01-02 03:04:05', updated_at: 10, deleted_at: null }],
      messages: [messageRow('m_tool', 'c_ok', 10, { role: 'tool' })],
    });
    await sync(p);

    expect(await p.rows("SELECT id, title, dirty FROM conversations WHERE id LIKE 'c_%' ORDER BY id")).toEqual([{ id: 'c_ok', title: 'Title c_ok', dirty: 0 }]);
    expect(await p.rows('SELECT count(*) AS n FROM messages')).toEqual([{ n: 0 }]);
    const personas = await p.rows<{ id: number; sync_id: string; name: string; created_at: string }>(
      'SELECT id, sync_id, name, created_at FROM system_prompts ORDER BY id',
    );
    expect(personas.map((x) => [x.sync_id === '7', x.name])).toEqual([
      [false, 'Mine'],
      [true, 'Theirs'],
    ]);
    expect(personas[1]?.id).toBe((personas[0]?.id ?? 0) + 1);
    expect(personas[1]?.created_at).toBe('2024-01-02 03:04:05');
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('sync: dropped conversations row c_bad'));
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('sync: dropped messages row m_tool'), expect.anything());
  });
});

describe('document-memory vectors', () => {
  const memoryRow = (id: string, embedding: unknown, clock = 10) => ({
    id,
    kind: 'file',
    content: `chunk ${id}`,
    source: '/cv.txt',
    source_label: 'cv.txt',
    embedding,
    created_at: clock,
    session_id: null,
    updated_at: clock,
    deleted_at: null,
  });

  it('go out and come in as JSON text, and are stored as the bytes of their floats', async () => {
    const p = await signedInPage();
    const bytes = new Uint8Array(new Float32Array([0.5, -2, 0.1]).buffer);
    await p.run((d) =>
      d.withWriteLock((db) =>
        db.execute("INSERT INTO memories (id, kind, content, source, embedding, created_at, updated_at) VALUES ('mine', 'file', 'x', '/a.txt', ?, 5, 5)", [bytes]),
      ),
    );
    // Another device of an older version: its vectors as text, as a list, and one that is no vector.
    await seed(server, email, {
      memories: [memoryRow('text', '[1, 0.5, 3e-7]'), memoryRow('list', [2, 0.25]), memoryRow('broken', '[1, oops'), memoryRow('none', null)],
    });
    await sync(p);

    const mine = (await server.stored(email)).memories?.find((r) => r.id === 'mine');
    expect(mine?.embedding).toBe('[0.5,-2,0.1]');
    expect(await p.rows('SELECT id, typeof(embedding) AS t, hex(embedding) AS h, dirty FROM memories ORDER BY rowid')).toEqual([
      { id: 'mine', t: 'blob', h: '0000003F000000C0CDCCCC3D', dirty: 0 },
      { id: 'text', t: 'blob', h: '0000803F0000003FB00FA134', dirty: 0 },
      { id: 'list', t: 'blob', h: '000000400000803E', dirty: 0 },
      { id: 'broken', t: 'text', h: '5B312C206F6F7073', dirty: 0 },
      { id: 'none', t: 'null', h: '', dirty: 0 },
    ]);

    // Edited here, they go back in the same form (and what was no vector as it came).
    await p.run((d) => d.withWriteLock((db) => db.execute("UPDATE memories SET content = 'edited' WHERE id IN ('text', 'broken')")));
    await sync(p);
    const sent = (await server.syncRequests()).at(-1)!.changes.memories ?? [];
    expect(sent.map((r) => [r.id, r.embedding])).toEqual([
      ['text', '[1,0.5,3e-7]'],
      ['broken', '[1, oops'],
    ]);
  });
});

describe('another user on the device', () => {
  async function withData(p: TestPage, tag: string) {
    await p.data.saveConversation(conv(`conv_${tag}`, [line(`m_${tag}`, 10)]));
    await p.data.createSystemPrompt({ name: `Persona ${tag}`, prompt: 'x' });
    await p.run((d) => d.setSyncedItem('user_profile', `profile of ${tag}`));
  }

  it("wipes the previous user's tables and settings, and keeps their unsent rows for them", async () => {
    const device = newDevice('shared', scratch.file('shared.db'));
    const p = await page(device);
    await signIn(p, server, 'ada@example.com');
    await withData(p, 'ada');
    await sync(p);
    device.storage.setItem('system_prompt', 'Persona ada text');
    device.storage.setItem('selected_system_prompt_id', '1');
    // Written after the last pass: not on the server yet when the other user signs in.
    await p.data.saveConversation(conv('conv_ada_late', [line('m_late', 20)]));

    await signIn(p, server, 'bob@example.com');
    await seed(server, 'bob@example.com', { conversations: [conversationRow('conv_bob', 50)] });
    const updates: unknown[] = [];
    window.addEventListener('tavelin-kv-updated', (e) => updates.push((e as CustomEvent).detail));
    await sync(p);

    expect(await p.rows('SELECT id FROM conversations')).toEqual([{ id: 'conv_bob' }]);
    expect(await p.rows('SELECT count(*) AS n FROM messages UNION ALL SELECT count(*) FROM system_prompts UNION ALL SELECT count(*) FROM synced_kv')).toEqual([
      { n: 0 },
      { n: 0 },
      { n: 0 },
    ]);
    for (const key of ['user_profile', 'system_prompt', 'selected_system_prompt_id']) expect(device.storage.getItem(key)).toBeNull();
    expect(updates).toContainEqual({ keys: expect.arrayContaining(['user_profile', 'system_prompt', 'selected_system_prompt_id']) });
    expect((await server.stored('bob@example.com')).conversations?.map((c) => c.id)).toEqual(['conv_bob']);

    // Ada back: her data returns from the server, with what she had not sent yet.
    await signIn(p, server, 'ada@example.com');
    await sync(p);
    expect((await p.rows<{ id: string }>('SELECT id FROM conversations ORDER BY id')).map((r) => r.id)).toEqual(['conv_ada', 'conv_ada_late']);
    expect((await server.stored('ada@example.com')).messages?.map((m) => m.id).sort()).toEqual(['m_ada', 'm_late']);
    expect(device.storage.getItem('system_prompt')).toBeNull();
  });

  it("clears the other user's data when a support session ends", async () => {
    const device = newDevice('agent', scratch.file('agent.db'));
    const p = await page(device);
    await signIn(p, server, 'agent@example.com');
    await sync(p);
    await seed(server, 'customer@example.com', { conversations: [conversationRow('conv_customer', 5)] });
    const hash = (await server.control<{ token_hash: string }>('POST', '/magiclink', { email: 'customer@example.com' })).token_hash;
    await p.run(() => p.auth.redeemImpersonationToken(hash));
    await sync(p);
    expect(await p.rows('SELECT id FROM conversations')).toEqual([{ id: 'conv_customer' }]);
    device.storage.setItem('system_prompt', 'the customer prompt');

    await p.run(() => p.auth.signOut());
    expect(await p.rows('SELECT id FROM conversations')).toEqual([]);
    expect(device.storage.getItem('system_prompt')).toBeNull();
    expect(device.storage.getItem('tv_impersonating_email')).toBeNull();
    const state = await syncState(p);
    expect(state.user_id).toBeUndefined();
    expect(state.cursor).toBeUndefined();
  });
});

describe('tombstone purge', () => {
  it('removes sent tombstones older than 30 days, never a conversation that still has messages', async () => {
    const p = await signedInPage();
    const day = 24 * 60 * 60 * 1000;
    const old = Date.now() - 31 * day;
    const recent = Date.now() - 29 * day;
    storeClean(
      p,
      `INSERT INTO conversations (id, title, created_at, updated_at, deleted_at, dirty) VALUES
         ('c_gone', 'a', 1, 1, ${old}, 0), ('c_recent', 'b', 1, 1, ${recent}, 0), ('c_unsent', 'c', 1, 1, ${old}, 1),
         ('c_live_child', 'd', 1, 1, ${old}, 0), ('c_dirty_child', 'e', 1, 1, ${old}, 0), ('c_old_child', 'f', 1, 1, ${old}, 0);
       INSERT INTO messages (id, conversation_id, role, content, timestamp, updated_at, deleted_at, dirty) VALUES
         ('m_live', 'c_live_child', 'user', 'x', 1, 1, NULL, 0),
         ('m_dirty', 'c_dirty_child', 'user', 'x', 1, 1, ${old}, 1),
         ('m_old', 'c_old_child', 'user', 'x', 1, 1, ${old}, 0),
         ('m_recent', 'c_recent', 'user', 'x', 1, 1, ${recent}, 0);
       INSERT INTO system_prompts (name, prompt, sync_id, sync_updated_at, deleted_at, dirty) VALUES
         ('p_old', 'x', 'a1', 1, ${old}, 0), ('p_recent', 'x', 'a2', 1, ${recent}, 0);
       INSERT INTO memories (id, kind, content, created_at, updated_at, deleted_at, dirty) VALUES
         ('mem_old', 'file', 'x', 1, 1, ${old}, 0), ('mem_unsent', 'file', 'x', 1, 1, ${old}, 1)`,
    );
    await p.data.purgeTombstones();
    expect((await p.rows<{ id: string }>('SELECT id FROM conversations ORDER BY id')).map((r) => r.id)).toEqual([
      'c_dirty_child',
      'c_live_child',
      'c_recent',
      'c_unsent',
    ]);
    expect((await p.rows<{ id: string }>('SELECT id FROM messages ORDER BY id')).map((r) => r.id)).toEqual(['m_dirty', 'm_live', 'm_recent']);
    expect(await p.rows('SELECT name FROM system_prompts')).toEqual([{ name: 'p_recent' }]);
    expect(await p.rows('SELECT id FROM memories')).toEqual([{ id: 'mem_unsent' }]);
  });
});

describe('two devices of one user', () => {
  it('brings conversations, personas and settings to a fresh device, and deletions after them', async () => {
    const laptop = await signedInPage(email, newDevice('laptop', scratch.file('laptop.db')));
    await laptop.data.saveConversation(conv('conv_shared', [line('m1', 10), line('m2', 20)]));
    const persona = await laptop.data.createSystemPrompt({ name: 'Coach', prompt: 'Be brief.' });
    await laptop.run((d) => d.setSyncedItem('stt_language', 'sv'));
    await sync(laptop);

    const desktop = await signedInPage(email, newDevice('desktop', scratch.file('desktop.db')));
    await desktop.run((d) => d.startSyncedKv());
    await sync(desktop);
    expect((await desktop.data.getConversationById('conv_shared'))?.messages.map((m) => m.content)).toEqual(['line m1', 'line m2']);
    expect((await desktop.data.getAllSystemPrompts()).map((x) => [x.sync_id, x.name])).toEqual([[persona.sync_id, 'Coach']]);
    await vi.waitFor(() => expect(desktop.device.storage.getItem('stt_language')).toBe('sv'));

    await laptop.data.deleteConversation('conv_shared');
    await laptop.data.deleteSystemPrompt(persona.id);
    await sync(laptop);
    await sync(desktop);
    expect(await desktop.data.getConversationById('conv_shared')).toBeNull();
    expect(await desktop.data.getAllSystemPrompts()).toEqual([]);
    expect(await desktop.rows('SELECT count(*) AS n FROM messages WHERE deleted_at IS NOT NULL')).toEqual([{ n: 2 }]);
  });
});

describe('two windows over one database', () => {
  it('loses no write and meets no lock while the other window applies a pull', async () => {
    const device = newDevice('desk', scratch.file('shared.db'));
    const overlay = await page(device, 'main');
    const dashboard = await page(device, 'dashboard');
    await signIn(overlay, server, email);
    // Enough on the server that the dashboard's pull takes several transactions.
    const conversations = Array.from({ length: 20 }, (_, i) => conversationRow(`c${i}`, 100 + i));
    const messages = conversations.flatMap((c, i) => Array.from({ length: 100 }, (_, j) => messageRow(`m${i}_${j}`, c.id, 200 + j)));
    await seed(server, email, { conversations, messages });

    const live = conv('sysaudio_conv_live', []);
    let stop = false;
    const writer = (async () => {
      let i = 0;
      while (!stop) {
        live.messages = [...live.messages, line(`live${i}`, 1000 + i)];
        await overlay.data.saveConversation({ ...live });
        await overlay.run((d) => d.setSyncedItem('stt_language', `lang${i}`));
        i += 1;
        // The program's bridge answers through the event loop; so does this writer.
        await new Promise((r) => setTimeout(r, 1));
      }
      return i;
    })();
    const [first, second] = await Promise.all([sync(dashboard), sync(overlay)]);
    stop = true;
    const written = await writer;
    // The writer really ran alongside both passes.
    expect(written).toBeGreaterThan(2);

    expect([first.status, second.status]).toEqual(['success', 'success']);
    expect(console.warn).not.toHaveBeenCalledWith('Sync failed:', expect.anything());
    expect(await dashboard.rows('SELECT count(*) AS n FROM messages WHERE id LIKE ?', ['m%'])).toEqual([{ n: 2000 }]);
    const lines = await dashboard.rows<{ id: string; dirty: number }>("SELECT id, dirty FROM messages WHERE conversation_id = 'sysaudio_conv_live'");
    expect(lines).toHaveLength(written);
    // Every line is on the server, or still dirty for the next pass: none was marked clean unsent.
    const onServer = new Set((await server.stored(email)).messages?.map((m) => m.id));
    expect(lines.filter((l) => l.dirty === 0 && !onServer.has(l.id))).toEqual([]);
    expect(await dashboard.rows('SELECT applying FROM _sync_meta')).toEqual([{ applying: 0 }]);

    await sync(dashboard);
    expect((await server.stored(email)).messages?.filter((m) => m.conversation_id === 'sysaudio_conv_live')).toHaveLength(written);
    expect((await dirtyCounts(dashboard)).messages).toBe(0);
  });
});

describe('what a pass sends', () => {
  it('sends many changes in requests of at most 5,000 rows, and every one arrives', async () => {
    const p = await signedInPage();
    await sync(p);
    p.sql.db.exec(`WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5199)
      INSERT INTO synced_kv (key, value, updated_at, deleted_at, dirty) SELECT 'k' || i, 'v', 1000 + i, NULL, 1 FROM n`);
    await server.control('DELETE', '/requests');

    // The server refuses a request of more than 5,000 rows: success means none was.
    expect(await sync(p)).toMatchObject({ status: 'success' });
    const requests = await server.control<{ requests: unknown[] }>('GET', '/requests?path=/functions/v1/sync');
    expect(requests.requests).toHaveLength(2);
    expect((await server.stored(email)).kv).toHaveLength(5200);
    expect((await dirtyCounts(p)).synced_kv).toBe(0);
  });
});

describe('clocks', () => {
  const SKEW = 5 * 60 * 1000;

  // Runs `fn` with this process's clock (the pages' clock) `aheadMs` ahead.
  async function withClockAhead<T>(aheadMs: number, fn: () => Promise<T>): Promise<T> {
    const real = Date.now.bind(Date);
    const spy = vi.spyOn(Date, 'now').mockImplementation(() => real() + aheadMs);
    try {
      return await fn();
    } finally {
      spy.mockRestore();
    }
  }

  async function setSetting(p: TestPage, value: string) {
    await p.run((d) => d.setSyncedItem('stt_language', value));
    await vi.waitFor(async () => expect(await p.rows("SELECT value, dirty FROM synced_kv WHERE key = 'stt_language'")).toEqual([{ value, dirty: 1 }]));
  }

  it("a device whose clock is years ahead cannot freeze a row: the correct device's edit survives", async () => {
    const wrong = await signedInPage(email, newDevice('wrong', scratch.file('wrong.db')));
    const right = await signedInPage(email, newDevice('right', scratch.file('right.db')));
    const ahead = Date.UTC(2100, 0, 1) - Date.now();

    const refused = await withClockAhead(ahead, async () => {
      await setSetting(wrong, 'from the wrong clock');
      return sync(wrong);
    });
    expect(refused).toMatchObject({ status: 'error', error: expect.stringMatching(/^The server refused 1 change: .*ahead of the server's clock/) });
    expect((await server.stored(email)).kv).toBeUndefined();
    expect(await wrong.rows("SELECT dirty FROM synced_kv WHERE key = 'stt_language'")).toEqual([{ dirty: 1 }]);

    await setSetting(right, 'from the right clock');
    expect(await sync(right)).toMatchObject({ status: 'success' });
    await withClockAhead(ahead, () => sync(wrong));
    await sync(right);

    expect((await server.stored(email)).kv?.map((r) => r.value)).toEqual(['from the right clock']);
    expect(await right.rows("SELECT value FROM synced_kv WHERE key = 'stt_language'")).toEqual([{ value: 'from the right clock' }]);
  });

  it('keeps no clock further ahead than the skew: received, unsent and sent rows alike', async () => {
    const p = await signedInPage();
    await sync(p);
    const future = Date.now() + 365 * 24 * 60 * 60 * 1000;
    storeClean(p, `INSERT INTO synced_kv (key, value, updated_at, deleted_at, dirty) VALUES ('unsent', 'u', ${future}, NULL, 1), ('sent', 's', ${future}, NULL, 0)`);
    const start = Date.now();
    expect(await sync(p)).toMatchObject({ status: 'success' });
    const cursor = Number((await syncState(p)).cursor);
    await server.control('PUT', '/functions/sync', {
      replies: [{ body: { changes: { kv: [{ id: 'received', value: 'r', updated_at: future, deleted_at: null }] }, serverTimestamp: cursor, complete: true } }],
    });
    await sync(p);

    const clocks = await p.rows<{ key: string; updated_at: number; dirty: number }>('SELECT key, updated_at, dirty FROM synced_kv ORDER BY key');
    expect(clocks.map((r) => r.key)).toEqual(['received', 'sent', 'unsent']);
    for (const r of clocks) {
      expect(r.updated_at, r.key).toBeGreaterThanOrEqual(start);
      expect(r.updated_at, r.key).toBeLessThanOrEqual(Date.now() + SKEW);
    }
    // The unsent row went out with its new clock, and an edit from another device now replaces
    // the rows that carried a clock from the future.
    const onServer = (await server.stored(email)).kv ?? [];
    expect(onServer).toEqual([expect.objectContaining({ id: 'unsent', updated_at: clocks[2]!.updated_at })]);
    await seed(server, email, { kv: [{ id: 'sent', value: 'newer', updated_at: Date.now() + 1, deleted_at: null }] });
    await sync(p);
    expect(await p.rows("SELECT value FROM synced_kv WHERE key = 'sent'")).toEqual([{ value: 'newer' }]);
  });
});

describe('a broken or hostile server', () => {
  it('drops rows whose key is no text or number, and keeps the pass', async () => {
    const p = await signedInPage();
    await sync(p);
    const cursor = Number((await syncState(p)).cursor);
    const kv = (id: unknown) => ({ id, value: 'v', updated_at: 10, deleted_at: null });
    await server.control('PUT', '/functions/sync', {
      replies: [
        {
          body: {
            changes: { kv: [kv({ toString: 'x' }), kv(['a']), kv({}), kv(null), kv(true), kv(''), kv(42), kv('fine')] },
            serverTimestamp: cursor + 5,
            complete: true,
          },
        },
      ],
    });
    expect(await sync(p)).toMatchObject({ status: 'success' });
    expect(await p.rows('SELECT key FROM synced_kv ORDER BY key')).toEqual([{ key: '42' }, { key: 'fine' }]);
    expect((await syncState(p)).cursor).toBe(String(cursor + 5));
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('sync: dropped kv row (an object): no id'));
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('sync: dropped kv row (a list): no id'));
  });

  it.each([
    ['out of range', () => 1e308],
    ['past the largest whole number', () => Number.MAX_SAFE_INTEGER + 2],
    ['negative', () => -1],
    ['behind the cursor', (cursor: number) => cursor - 1],
    ["two hours ahead of this device's clock", () => Date.now() + 2 * 60 * 60 * 1000],
  ])('refuses a cursor %s, and stores nothing of that answer', async (_case, cursorOf) => {
    const p = await signedInPage();
    await seed(server, email, { kv: [{ id: 'before', value: 'b', updated_at: 5, deleted_at: null }] });
    await sync(p);
    const before = await syncState(p);
    await server.control('PUT', '/functions/sync', {
      replies: [
        {
          body: {
            changes: { kv: [{ id: 'stt_language', value: 'fr', updated_at: 5, deleted_at: null }] },
            serverTimestamp: cursorOf(Number(before.cursor)),
            complete: true,
          },
        },
      ],
    });
    expect(await sync(p)).toMatchObject({ status: 'error', error: expect.stringContaining('serverTimestamp') });
    expect(await syncState(p)).toEqual(before);
    expect(await p.rows("SELECT key FROM synced_kv WHERE key = 'stt_language'")).toEqual([]);
  });

  it('goes on with the next good answer after one whose time lies far in the future: rows from other devices still arrive', async () => {
    const p = await signedInPage();
    const other = await signedInPage(email, newDevice('laptop', scratch.file('laptop.db')));
    await sync(p);
    const before = await syncState(p);
    await server.control('PUT', '/functions/sync', {
      replies: [{ body: { changes: {}, serverTimestamp: Number.MAX_SAFE_INTEGER, complete: true } }],
    });
    expect(await sync(p)).toMatchObject({ status: 'error', error: expect.stringMatching(/serverTimestamp 9007199254740991 is more than 60 minutes ahead/) });
    expect(console.warn).toHaveBeenCalledWith('Sync failed:', expect.objectContaining({ message: expect.stringContaining('9007199254740991') }));
    expect((await syncState(p)).cursor).toBe(before.cursor);

    await other.run((d) => d.setSyncedItem('stt_language', 'pt'));
    await vi.waitFor(async () => expect(await other.rows("SELECT dirty FROM synced_kv WHERE key = 'stt_language'")).toEqual([{ dirty: 1 }]));
    expect(await sync(other)).toMatchObject({ status: 'success' });
    await server.control('DELETE', '/requests');
    expect(await sync(p)).toMatchObject({ status: 'success', error: null });
    expect((await server.syncRequests())[0]?.since).toBe(Number(before.cursor));
    expect(await p.rows("SELECT value FROM synced_kv WHERE key = 'stt_language'")).toEqual([{ value: 'pt' }]);
    expect(Number((await syncState(p)).cursor)).toBeLessThan(Date.now() + 60 * 60 * 1000);
  });

  it.each([
    ['out of range', '1e+308'],
    ["far ahead of this device's clock", String(Number.MAX_SAFE_INTEGER)],
  ])('pulls from 0 again when a cursor %s was stored before such cursors were refused', async (_case, stored) => {
    const p = await signedInPage();
    await seed(server, email, { kv: [{ id: 'stt_language', value: 'it', updated_at: 5, deleted_at: null }] });
    await sync(p);
    storeClean(p, `DELETE FROM synced_kv; UPDATE sync_state SET value = '${stored}' WHERE key = 'cursor'`);
    await server.control('DELETE', '/requests');
    expect(await sync(p)).toMatchObject({ status: 'success' });
    expect((await server.syncRequests())[0]?.since).toBe(0);
    expect(await p.rows('SELECT key, value FROM synced_kv')).toEqual([{ key: 'stt_language', value: 'it' }]);
  });

  it('tries rows waiting for a parent again only when their parent has arrived', async () => {
    const p = await signedInPage();
    await sync(p);
    const orphans = ['c_a', 'c_b', 'c_c'].flatMap((c) => Array.from({ length: 100 }, (_, i) => messageRow(`${c}_m${i}`, c, 100 + i)));
    await seed(server, email, { messages: orphans });
    await sync(p);
    const waiting = async () => (JSON.parse((await syncState(p)).pending_rows ?? '[]') as unknown[]).length;
    expect(await waiting()).toBe(300);

    const execute = vi.spyOn(p.sql, 'execute');
    const messageWrites = () => execute.mock.calls.filter(([args]) => /INSERT INTO messages/.test(args.query)).length;
    await sync(p);
    expect(messageWrites()).toBe(0);

    await seed(server, email, { conversations: [conversationRow('c_b', 500)] });
    await sync(p);
    expect(messageWrites()).toBe(100);
    expect(await p.rows("SELECT count(*) AS n FROM messages WHERE conversation_id = 'c_b'")).toEqual([{ n: 100 }]);
    expect(await waiting()).toBe(200);
  });
});
