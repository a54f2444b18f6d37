// The data layer's costs in the real program, against the local server in test mode:
//  1. the first pull of 10,000 messages in 100 conversations into an empty database (one runSync,
//     pages of the server's default size), timed in the page;
//  2. a pass that sends 500 dirty rows;
//  3. saving a 2,000-message conversation after one new line, with the rows it wrote.
//   bench/data/run.sh [BUILD_DIR]          (starts the virtual display, then this script)
// Environment: TAVELIN_BIN (set by the harness), BENCH_ROUNDS (default 3 for the pull, x5 for saves).
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { signIn } from '../../tests/e2e/lib/signIn.mjs';
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/data/run.sh)');
  process.exit(2);
}

const fmt = (ms) => `${ms.toFixed(0)} ms`;

async function inPage(s, body, args = []) {
  const r = await s.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (async () => {
       for (let i = 0; i < 100 && !window.__TAVELIN_DATA__; i++) await new Promise((r) => setTimeout(r, 50));
       const d = window.__TAVELIN_DATA__;
       const settle = async () => { while (d.getSyncStatus().status === 'syncing') await new Promise((r) => setTimeout(r, 10)); };
       return (${body})(d, settle, ...args);
     })().then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e && e.message || e) }));`,
    args,
    300_000,
  );
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

// 100 conversations of 100 messages each, stored for the user as another device would.
async function seedServer(srv, email) {
  const { access_token: token } = await srv.control.session(email);
  const conversations = [];
  const messages = [];
  const t0 = Date.now() - 86_400_000;
  for (let c = 0; c < 100; c++) {
    const id = `sysaudio_conv_${t0}_bench${c}`;
    conversations.push({ id, title: `Meeting ${c}`, created_at: t0, updated_at: t0 + c, deleted_at: null });
    for (let m = 0; m < 100; m++) {
      const ts = t0 + c * 1000 + m;
      messages.push({
        id: `msg_${ts}_${m % 2 ? 'assistant' : 'user'}`,
        conversation_id: id,
        role: m % 2 ? 'assistant' : 'user',
        content: `Line ${m} of meeting ${c}: ${'we talked about the roadmap and the budget for next quarter. '.repeat(2)}`,
        timestamp: ts,
        attached_files: null,
        meta: JSON.stringify(m % 2 ? { origin: 'transcript', triageMode: 'answer' } : { speaker: 'Them', origin: 'transcript' }),
        updated_at: ts,
        deleted_at: null,
      });
    }
  }
  // The server takes at most 5,000 rows per request.
  const requests = [{ conversations }];
  for (let i = 0; i < messages.length; i += 5000) requests.push({ messages: messages.slice(i, i + 5000) });
  for (const changes of requests) {
    const res = await fetch(`${srv.functionsUrl}/sync`, {
      method: 'POST',
      headers: { apikey: srv.publishableKey, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ since: Number.MAX_SAFE_INTEGER, changes }),
    });
    if (!res.ok) throw new Error(`seeding failed: ${res.status} ${await res.text()}`);
  }
}

console.log(`tavelin data benchmark: ${TAVELIN_BIN}`);
const srv = await startServer();
const pulls = [];
const sends = [];
const firstSaves = [];
const lineSaves = [];
let written = null;
try {
  for (let round = 0; round < ROUNDS; round++) {
    const email = `bench${round}@example.com`;
    const run = await startTavelin({ profile: `bench-data-${round}`, env: srv.appEnv });
    try {
      const s = run.session;
      await signIn(s, srv, email);
      await s.switchToLabel('main');
      // The sign-in's own pass (an empty account) is over before the rows arrive on the server.
      await inPage(s, async (d, settle) => {
        await d.runSync();
        await settle();
      });
      await seedServer(srv, email);

      const pull = await inPage(
        s,
        `async (d, settle) => {
           const t0 = performance.now();
           await d.runSync();
           await settle();
           const ms = performance.now() - t0;
           // Read at once: a scheduled pass may start while the count below is read.
           const { status } = d.getSyncStatus();
           const [{ n }] = await d.select('SELECT count(*) AS n FROM messages');
           return { ms, n, status };
         }`,
      );
      if (pull.n !== 10000 || pull.status !== 'success') throw new Error(`pull: ${JSON.stringify(pull)}`);
      pulls.push(pull.ms);

      const send = await inPage(
        s,
        `async (d, settle) => {
           // A pass asked for during the pull (the window's focus schedules one) runs right after
           // it; this raw UPDATE bypasses the page's write lock, so it must not land in that pass.
           await new Promise((r) => setTimeout(r, 50));
           await settle();
           await d.select("UPDATE messages SET content = content || ' (edited)' WHERE rowid IN (SELECT rowid FROM messages ORDER BY rowid LIMIT 500) RETURNING id");
           const [{ n: dirty }] = await d.select('SELECT count(*) AS n FROM messages WHERE dirty = 1');
           const t0 = performance.now();
           await d.runSync();
           await settle();
           const ms = performance.now() - t0;
           const [{ n: left }] = await d.select('SELECT count(*) AS n FROM messages WHERE dirty = 1');
           return { ms, dirty, left };
         }`,
      );
      if (send.dirty !== 500 || send.left !== 0) throw new Error(`send: ${JSON.stringify(send)}`);
      sends.push(send.ms);

      const saves = await inPage(
        s,
        `async (d, settle) => {
           const id = d.generateConversationId('sysaudio');
           const t = Date.now();
           const messages = Array.from({ length: 2000 }, (_, i) => ({ id: d.generateMessageId(i % 2 ? 'assistant' : 'user', t + i),
             role: i % 2 ? 'assistant' : 'user', content: 'A line of the long conversation, number ' + i, timestamp: t + i,
             origin: 'transcript', speaker: i % 2 ? undefined : 'Them' }));
           const conversation = { id, title: 'Long call', createdAt: t, updatedAt: t, messages };
           let t0 = performance.now();
           await d.saveConversation(conversation);
           const first = performance.now() - t0;
           await d.runSync();
           await settle();
           const times = [];
           let rows = null;
           for (let k = 0; k < 5; k++) {
             const ts = t + 2000 + k;
             conversation.messages = [...conversation.messages, { id: d.generateMessageId('user', ts), role: 'user', content: 'one more line ' + k, timestamp: ts, origin: 'transcript' }];
             conversation.updatedAt = ts;
             t0 = performance.now();
             await d.saveConversation({ ...conversation });
             times.push(performance.now() - t0);
             const [{ c }] = await d.select('SELECT count(*) AS c FROM conversations WHERE dirty = 1');
             const [{ m }] = await d.select('SELECT count(*) AS m FROM messages WHERE dirty = 1');
             rows = { conversations: c, messages: m };
             await d.runSync();
             await settle();
           }
           return { first, times, rows };
         }`,
      );
      firstSaves.push(saves.first);
      lineSaves.push(...saves.times);
      written = saves.rows;
    } finally {
      await run.stop();
    }
  }
} finally {
  await srv.stop();
}

console.log(`first pull of 10,000 messages in 100 conversations: median ${fmt(median(pulls))} (${pulls.map(fmt).join(', ')}; aim: under 5 s)`);
console.log(`pass sending 500 dirty rows: median ${fmt(median(sends))} (${sends.map(fmt).join(', ')})`);
console.log(`first save of a 2,000-message conversation: median ${fmt(median(firstSaves))}`);
console.log(
  `save of the 2,000-message conversation after one new line: median ${fmt(median(lineSaves))}; ` +
    `rows written: ${written.messages} message(s), ${written.conversations} conversation(s)`,
);
