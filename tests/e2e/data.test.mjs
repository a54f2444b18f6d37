// The local data layer and its synchronisation in the real program: two windows over one
// database through their own connections, and two profiles of one user (two devices) that
// exchange conversations, personas, settings and deletions through the local server.
import assert from 'node:assert/strict';
import { after, before, describe, test } from './lib/test.mjs';
import { startServer } from './lib/server.mjs';
import { signIn } from './lib/signIn.mjs';
import { TAVELIN_BIN, startTavelin } from './lib/webdriver.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const EMAIL = 'sync-user@example.com';

// Runs `body` (an async function's text taking the data layer as `d`) in the current window.
async function inPage(s, body, args = []) {
  const r = await s.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (async () => {
       for (let i = 0; i < 100 && !window.__TAVELIN_DATA__; i++) await new Promise((r) => setTimeout(r, 50));
       const d = window.__TAVELIN_DATA__;
       if (!d) throw new Error('the data layer is not reachable from scripts');
       return (${body})(d, ...args);
     })().then((value) => done({ ok: true, value: value === undefined ? null : value }),
                (e) => done({ ok: false, error: String(e && e.message || e) }));`,
    args,
    30_000,
  );
  assert.equal(r.ok, true, r.error);
  return r.value;
}

async function waitUntil(what, check, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

const line = (id, timestamp, content, extra = {}) => ({ id, role: 'user', content, timestamp, origin: 'transcript', speaker: 'Them', ...extra });

describe('two windows of one program', () => {
  let run;
  let s;

  before(async () => {
    run = await startTavelin({ profile: 'data-windows' });
    s = run.session;
    await s.switchToLabel('main', 15_000);
  });

  after(async () => {
    await run?.stop();
  });

  test("a conversation saved in the overlay appears in the dashboard's list, and both windows' lines stay", async () => {
    const conversation = { id: 'sysaudio_conv_e2e_1', title: 'Weekly sync', createdAt: 1000, updatedAt: 2000, messages: [line('msg_1_user', 10, 'Hello from the call')] };
    await inPage(s, '(d, c) => d.saveConversation(c)', [conversation]);

    await s.switchToLabel('dashboard', 15_000);
    const list = await inPage(s, '(d) => d.getConversationSummaries()');
    assert.deepEqual(
      list.map((c) => [c.id, c.title, c.messageCount, c.preview]),
      [['sysaudio_conv_e2e_1', 'Weekly sync', 1, 'Hello from the call']],
    );
    // The dashboard asks about the conversation; the overlay, still holding its own copy, hears more.
    await inPage(
      s,
      `async (d, id) => {
         const c = await d.getConversationById(id);
         c.messages.push({ id: d.generateMessageId('user', 20), role: 'user', content: 'What did they decide?', timestamp: 20, origin: 'chat' });
         await d.saveConversation(c);
       }`,
      [conversation.id],
    );
    await s.switchToLabel('main');
    await inPage(s, '(d, c) => d.saveConversation(c)', [{ ...conversation, messages: [...conversation.messages, line('msg_30_user', 30, 'We ship Friday')] }]);

    await s.switchToLabel('dashboard');
    const stored = await inPage(s, '(d, id) => d.getConversationById(id).then((c) => c.messages.map((m) => m.content))', [conversation.id]);
    assert.deepEqual(stored, ['Hello from the call', 'What did they decide?', 'We ship Friday']);

    // The dashboard removes its question: a tombstone, which the overlay's copy does not undo.
    await inPage(
      s,
      `async (d, id) => {
         const c = await d.getConversationById(id);
         await d.saveConversation({ ...c, messages: c.messages.filter((m) => m.origin !== 'chat') });
       }`,
      [conversation.id],
    );
    await s.switchToLabel('main');
    await inPage(s, '(d, c) => d.saveConversation(c)', [{ ...conversation, messages: [...conversation.messages, line('msg_30_user', 30, 'We ship Friday')] }]);
    const rows = await inPage(
      s,
      "(d, id) => d.select('SELECT content, deleted_at IS NOT NULL AS gone FROM messages WHERE conversation_id = ? ORDER BY timestamp', [id])",
      [conversation.id],
    );
    assert.deepEqual(rows, [
      { content: 'Hello from the call', gone: 0 },
      { content: 'What did they decide?', gone: 1 },
      { content: 'We ship Friday', gone: 0 },
    ]);
  });
});

describe('two devices of one user', () => {
  let srv;
  let first;
  let second;

  before(async () => {
    srv = await startServer();
  });

  after(async () => {
    await first?.stop();
    await second?.stop();
    await srv?.stop();
  });

  test('after sign-in on a fresh second profile the conversations, personas and settings arrive', async () => {
    first = await startTavelin({ profile: 'data-laptop', env: srv.appEnv });
    const a = first.session;
    await signIn(a, srv, EMAIL);
    await a.switchToLabel('main');
    await inPage(
      a,
      `async (d) => {
         await d.saveConversation({ id: 'conv_e2e_shared', title: 'Interview prep', createdAt: 1000, updatedAt: 2000,
           messages: [{ id: 'msg_100_user', role: 'user', content: 'Tell me about yourself', timestamp: 100, origin: 'transcript' }] });
         await d.createSystemPrompt({ name: 'Interview coach', prompt: 'Answer in STAR form.' });
         await d.setSyncedItem('stt_language', 'de');
         await d.runSync();
         const status = d.getSyncStatus();
         if (status.status !== 'success') throw new Error('sync: ' + JSON.stringify(status));
       }`,
    );
    const stored = await srv.control.sync(EMAIL);
    assert.deepEqual(
      stored.conversations.map((c) => c.id),
      ['conv_e2e_shared'],
    );
    assert.deepEqual(
      stored.personas.map((p) => p.name),
      ['Interview coach'],
    );
    assert.deepEqual(
      stored.kv.map((k) => [k.id, k.value]),
      [['stt_language', 'de']],
    );

    second = await startTavelin({ profile: 'data-desktop', env: srv.appEnv });
    const b = second.session;
    await signIn(b, srv, EMAIL);
    // The new user on this device is synchronised on its own, without anything asking for it.
    await waitUntil('the conversation on the second device', () =>
      inPage(b, "(d) => d.getConversationById('conv_e2e_shared').then((c) => c && c.messages.length === 1)"),
    );
    assert.deepEqual(await inPage(b, '(d) => d.getAllSystemPrompts().then((l) => l.map((p) => p.name))'), ['Interview coach']);
    await waitUntil('the synced setting in local storage', async () => (await b.executeSync("return localStorage.getItem('stt_language');")) === 'de');
  });

  test('a deletion on one profile reaches the other', async () => {
    const a = first.session;
    await a.switchToLabel('dashboard');
    await inPage(a, "async (d) => { if (!(await d.deleteConversation('conv_e2e_shared'))) throw new Error('not deleted'); await d.runSync(); }");
    const b = second.session;
    await b.switchToLabel('main');
    await inPage(b, '(d) => d.runSync()');
    assert.equal(await inPage(b, "(d) => d.getConversationById('conv_e2e_shared')"), null);
    const rows = await inPage(b, '(d) => d.select("SELECT id, deleted_at IS NOT NULL AS gone, dirty FROM messages WHERE conversation_id = \'conv_e2e_shared\'")');
    assert.deepEqual(rows, [{ id: 'msg_100_user', gone: 1, dirty: 0 }]);
  });
});
