// The live copilot in the real program: espeak-ng speaks into the test sink while the overlay
// listens; the local server's scripted "stt" and "chat" replies stand in for the AI provider.
// The panel shows the heard line and the triaged answer, the database keeps both with their
// metadata, a [SKIP] shows nothing, the chat column streams an answer, and the dashboard's recap
// page answers a question about the stored conversation in its transcript.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { eventually as poll } from './lib/eventually.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, keepArtifact, windowGeometry, xdotool } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const run = promisify(execFile);
const EMAIL = 'copilot-e2e@example.com';
const SPEECH = mkdtempSync(join(tmpdir(), 'tavelin-copilot-speech-'));

// Speaks `text` into the default sink, the one the overlay's system-audio capture listens to.
async function speak(text, name) {
  const wav = join(SPEECH, `${name}.wav`);
  await run('espeak-ng', ['-w', wav, text], { timeout: 20_000 });
  await run('paplay', ['--device=speakers', wav], { timeout: 30_000 });
}

function sse(texts, delayMs = 0) {
  return {
    status: 200,
    headers: { 'Content-Type': 'text/event-stream' },
    pieces: [...texts.map((t) => ({ data: `data: ${JSON.stringify({ choices: [{ delta: { content: t } }] })}\n\n`, delayMs })), { data: 'data: [DONE]\n\n' }],
  };
}

// The shared polling helper, named first: these waits read better that way.
const eventually = (what, check, timeoutMs = 30_000) => poll(check, { what, timeoutMs, intervalMs: 100 });

describe('the live copilot', () => {
  let srv;
  let app;
  let s;

  // The current window's text content of `css`, or null.
  const textOf = (css) => s.executeSync('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', [css]);

  async function select(query, values = []) {
    const r = await s.executeAsync(
      `const [q, v, done] = arguments;
       (async () => {
         for (let i = 0; i < 100 && !window.__TAVELIN_DATA__; i++) await new Promise((r) => setTimeout(r, 50));
         return window.__TAVELIN_DATA__.select(q, v);
       })().then((rows) => done({ ok: true, rows }), (e) => done({ ok: false, error: String(e && e.message || e) }));`,
      [query, values],
      20_000,
    );
    assert.equal(r.ok, true, r.error);
    return r.rows;
  }

  // The answer requests of the transcript lane for a heard line (the background jobs also ask
  // the chat function, with other messages).
  async function answerRequestsFor(line) {
    const requests = await srv.control.requests({ path: '/functions/v1/chat' });
    return requests.filter((r) => JSON.parse(r.body).messages.at(-1).content === `Them: ${line}`).length;
  }

  before(async () => {
    ({ srv, run: app, s } = await startWithServer({ profile: 'copilot', email: EMAIL }));
    await s.switchToLabel('main', 15_000);
    await s.waitFor('[data-testid="listen-toggle"]', 20_000);
  });

  after(async () => {
    await app?.stop();
    await srv?.stop();
    rmSync(SPEECH, { recursive: true, force: true });
  });

  test('speech in the sink becomes a heard line under "Them" and a triaged answer, and both are stored', async () => {
    await srv.control.script('stt', { status: 200, body: { transcript: 'What is your current role?' } });
    await srv.control.script('chat', sse(['[ANSWER: Current role]\n', 'I lead the ', 'platform team.']));
    await s.switchToLabel('main');
    await s.click(await s.find('[data-testid="listen-toggle"]'));
    await eventually(
      'listening',
      async () => (await s.executeSync('return document.querySelector(\'[data-testid="listen-toggle"]\').getAttribute("aria-pressed");')) === 'true',
    );
    // The capture needs a moment before the null sink delivers its first samples.
    await new Promise((r) => setTimeout(r, 1500));
    await speak('What is your current role?', 'question');

    const thread = '[data-testid="thread-transcript"]';
    await eventually('the triaged answer in the panel', async () => (await textOf(thread))?.includes('I lead the platform team.'));
    const text = await textOf(thread);
    assert.ok(text.includes('Them'), text);
    assert.ok(text.includes('What is your current role?'), text);
    assert.ok(text.includes('Current role'), text);
    const sttBodies = await srv.control.requests({ path: '/functions/v1/stt' });
    assert.ok(sttBodies.length >= 1);
    assert.ok(sttBodies[0].bodySize > 44, 'the segment is a WAV with samples');

    const rows = await eventually(
      'both rows stored',
      async () => {
        const r = await select(
          "SELECT m.role, m.content, m.meta FROM messages m JOIN conversations c ON c.id = m.conversation_id WHERE c.id LIKE 'sysaudio_conv%' AND m.deleted_at IS NULL ORDER BY m.timestamp",
        );
        return r.some((x) => x.role === 'assistant') && r;
      },
      10_000,
    );
    const heard = rows.find((r) => r.role === 'user');
    const answer = rows.find((r) => r.role === 'assistant');
    assert.equal(heard.content, 'What is your current role?');
    assert.deepEqual(JSON.parse(heard.meta), { speaker: 'Them', origin: 'transcript' });
    assert.equal(answer.content, 'I lead the platform team.');
    assert.deepEqual(JSON.parse(answer.meta), { origin: 'transcript', triageMode: 'answer', triageTopic: 'Current role' });
  });

  test('a turn the model skips shows and stores nothing', async () => {
    await srv.control.script('stt', { status: 200, body: { transcript: 'Let me share my screen with everyone now' } });
    await srv.control.script('chat', sse(['[SKIP]']));
    const line = 'Let me share my screen with everyone now';
    await speak(line, 'skip');
    await eventually('the heard line', async () => (await textOf('[data-testid="thread-transcript"]'))?.includes('Let me share my screen'));
    await eventually('the answer request', async () => (await answerRequestsFor(line)) > 0);
    await eventually('the lane done', async () => !(await s.executeSync('return !!document.querySelector(\'[data-testid="live-transcript"]\');')));
    await new Promise((r) => setTimeout(r, 800));
    const answers = await select("SELECT content FROM messages WHERE role = 'assistant' AND deleted_at IS NULL");
    assert.deepEqual(
      answers.map((a) => a.content),
      ['I lead the platform team.'],
    );
    const shown = await s.executeSync('return document.querySelectorAll(\'[data-testid="thread-transcript"] [data-role="assistant"]\').length;');
    assert.equal(shown, 1);
    keepArtifact('copilot-panel.png', await s.screenshot());
  });

  test('the chat column streams an answer about the conversation', async () => {
    await srv.control.script('chat', sse(['The other side ', 'asked about ', 'your current role.'], 250));
    await s.switchToLabel('main');
    if (!(await s.executeSync('return !!document.querySelector(\'[data-testid="chat-column"]\');'))) {
      await s.click(await s.find('button[aria-label="Chat with data"]'));
    }
    const box = await s.waitFor('[data-testid="chat-column"] textarea');
    await s.type(box, 'What did they ask?\uE007');
    const partial = await eventually(
      'a streamed piece',
      async () => {
        const t = await textOf('[data-testid="live-chat"]');
        return t && t.includes('The other side') && !t.includes('your current role.') ? t : null;
      },
      10_000,
    );
    assert.ok(partial);
    await eventually('the whole answer', async () => (await textOf('[data-testid="thread-chat"]'))?.includes('The other side asked about your current role.'));
    keepArtifact('copilot-chat-column.png', await s.screenshot());
    const [request] = (await srv.control.requests({ path: '/functions/v1/chat' })).slice(-1);
    const body = JSON.parse(request.body);
    assert.match(body.messages[0].content, /--- Conversation transcript \(ground answers in this; attribute speakers\) ---/);
    assert.equal(body.messages.at(-1).content, 'What did they ask?');
  });

  test("the panel's corner grip hands the window manager a resize of the overlay window", async () => {
    await s.switchToLabel('main');
    const id = await eventually('the overlay window', async () => {
      const out = await xdotool(['search', '--all', '--pid', String(app.app.pid), '--name', '^Tavelin - AI Assistant$']).catch(() => '');
      return out.split('\n').find((l) => /^\d+$/.test(l)) ?? null;
    });
    const before = await windowGeometry(id);
    const r = await s.executeSync(
      `const b = document.querySelector('[aria-label="Drag to resize"]')?.getBoundingClientRect();
       return b && b.width > 0 ? [b.left + b.width / 2, b.top + b.height / 2] : null;`,
    );
    assert.ok(r, 'the grip is in the panel');
    const [x, y] = [Math.round(before.x + r[0]), Math.round(before.y + r[1])];
    await xdotool(['mousemove', String(x), String(y), 'mousedown', '1']);
    // The window manager resizes by the pointer's motion from where it took the drag over, which
    // on a busy machine may be a while after the press: the pointer goes on outwards in small
    // steps until the window has followed it far enough, or time is up.
    const grown = async () => {
      const g = await windowGeometry(id);
      return g.width >= before.width + 40 && g.height >= before.height + 20 ? g : null;
    };
    let after;
    for (let i = 1, deadline = Date.now() + 10_000; !(after = await grown()) && Date.now() < deadline; i++) {
      await xdotool(['mousemove', String(x + i * 10), String(y + i * 6)]);
      await new Promise((r) => setTimeout(r, 100));
    }
    await xdotool(['mouseup', '1']);
    assert.ok(after, `the window grew from ${before.width}x${before.height} to ${JSON.stringify(await windowGeometry(id))}`);
    assert.equal(after.x, before.x);
    assert.equal(after.y, before.y);
  });

  test('the recap chat in the dashboard answers about the stored conversation', async () => {
    await s.switchToLabel('main');
    await s.click(await s.find('[data-testid="listen-toggle"]'));
    const [conversation] = await eventually('the stored conversation', async () => {
      const r = await select("SELECT id FROM conversations WHERE id LIKE 'sysaudio_conv%' AND deleted_at IS NULL ORDER BY updated_at DESC LIMIT 1");
      return r.length ? r : null;
    });
    await srv.control.script('chat', sse(['They asked ', 'about your role.']));
    await s.switchToLabel('dashboard');
    await s.navigate(`tavelin://localhost/chats/view/${conversation.id}`);
    const box = await s.waitFor('textarea[aria-label="Type a message..."]', 20_000);
    await s.type(box, 'What was asked?\uE007');
    // Asking shows the transcript, the answer streaming in below the heard lines.
    await eventually('the recap answer', async () => (await textOf('[data-testid="recap-transcript"]'))?.includes('They asked about your role.'));
    const transcript = await textOf('[data-testid="recap-transcript"]');
    assert.ok(transcript.includes('What is your current role?'), transcript);
    const rows = await eventually(
      'the recap chat stored',
      async () => {
        const r = await select(
          "SELECT role, content FROM messages WHERE conversation_id = ? AND deleted_at IS NULL AND json_extract(meta, '$.origin') = 'chat' ORDER BY timestamp",
          [conversation.id],
        );
        return r.some((x) => x.content === 'They asked about your role.') && r;
      },
      10_000,
    );
    assert.ok(rows.some((r) => r.role === 'user' && r.content === 'What was asked?'));
  });
  test('with no AI provider, a chat answer fails beside its question and "Retry" asks it again; heard speech is said to be lost', async () => {
    // Nothing scripted: the local server has no provider and answers 503.
    await srv.control.clearScript('chat');
    await srv.control.clearScript('stt');
    await s.switchToLabel('main');
    if ((await s.executeSync('return document.querySelector(\'[data-testid="listen-toggle"]\').getAttribute("aria-pressed");')) !== 'true') {
      await s.click(await s.find('[data-testid="listen-toggle"]'));
    }
    // Listening opens the panel unless it was closed by hand before; then its toggle does.
    const toggle = await s.waitFor('[data-testid="panel-toggle"]');
    await new Promise((r) => setTimeout(r, 500));
    if ((await s.attribute(toggle, 'aria-expanded')) !== 'true') await s.click(toggle);
    await s.waitFor('[data-testid="copilot-panel"]');
    if (!(await s.executeSync('return !!document.querySelector(\'[data-testid="chat-column"]\');'))) {
      await s.click(await s.waitFor('button[aria-label="Chat with data"]'));
    }
    const box = await s.waitFor('[data-testid="chat-column"] textarea');
    await s.type(box, 'What did they decide?\uE007');
    const failure = await eventually('the failure in the chat column', async () => textOf('[data-testid="chat-column"] [data-testid="chat-error"]'), 20_000);
    assert.match(failure, /Backend chat error 503: .*no AI provider/);
    assert.ok((await textOf('[data-testid="thread-chat"]')).includes('What did they decide?'));
    // Not in the transcript's column.
    assert.equal(await textOf('[data-testid="copilot-error"]'), null);

    await srv.control.script('chat', sse(['They decided to ship in May.']));
    await s.click(await s.find('[data-testid="chat-error"] button'));
    await eventually('the answer after the retry', async () => (await textOf('[data-testid="thread-chat"]'))?.includes('They decided to ship in May.'));
    assert.equal(await textOf('[data-testid="chat-error"]'), null);
    const chat = await textOf('[data-testid="thread-chat"]');
    assert.equal(chat.split('What did they decide?').length - 1, 1, chat);

    // Speech while transcription is down: the transcript says it was heard and lost, and why.
    await srv.control.clearScript('chat');
    await new Promise((r) => setTimeout(r, 1500));
    await speak('Can everybody hear me now?', 'lost');
    const lost = await eventually('the lost speech named', async () => textOf('[data-testid="thread-transcript"] [data-testid="untranscribed"]'), 30_000);
    assert.match(lost, /^Speech could not be transcribed: Backend stt error 503: .*no AI provider/);
  });
});
