// Listening in the real program, beyond the first answer: the panel from the start, the level
// meter at rest over silence, fragments grouped into one turn however their transcriptions
// come back, each heard line sent once, the conversation's title, and a reload of the overlay
// page while listening. Speech segments go through the program's own event path (emitted over
// the bridge, as the capture emits them) so that their timing is exact; the capture itself runs
// all along, hearing the silence of the test sink.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { eventually as poll } from './lib/eventually.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { joinWavs } from './lib/wav.mjs';
import { TAVELIN_BIN } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const run = promisify(execFile);
const EMAIL = 'listening-e2e@example.com';
const SPEECH = mkdtempSync(join(tmpdir(), 'tavelin-listening-speech-'));
const LISTEN = '[data-testid="listen-toggle"]';
const THREAD = '[data-testid="thread-transcript"]';

function sse(texts) {
  return {
    status: 200,
    headers: { 'Content-Type': 'text/event-stream' },
    pieces: [...texts.map((t) => ({ data: `data: ${JSON.stringify({ choices: [{ delta: { content: t } }] })}\n\n` })), { data: 'data: [DONE]\n\n' }],
  };
}

const stt = (transcript, delayMs = 0) => ({ status: 200, body: { transcript }, delayMs });
const eventually = (what, check, timeoutMs = 30_000) => poll(check, { what, timeoutMs, intervalMs: 50 });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe('listening', () => {
  let srv;
  let app;
  let s;
  let segment;

  const textOf = (css) => s.executeSync('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', [css]);
  const listening = async () => (await s.executeSync(`return document.querySelector('${LISTEN}')?.getAttribute('aria-pressed');`)) === 'true';

  async function startListening() {
    await s.switchToLabel('main');
    if (await listening()) return;
    await s.click(await s.find(LISTEN));
    await eventually('listening', listening);
  }

  async function stopListening() {
    await s.switchToLabel('main');
    if (!(await listening())) return;
    await s.click(await s.find(LISTEN));
    await eventually('not listening', async () => !(await listening()));
  }

  // The capture's "speech-detected" events, sent at the given offsets (ms) from one moment;
  // gives that moment (the machine clock, as the server's request log).
  async function segmentsAt(offsets) {
    return s.executeSync(
      `const [wav, offsets] = arguments;
       const t0 = Date.now();
       for (const at of offsets) setTimeout(() => window.__TAVELIN__.invoke('plugin:event|emit', { event: 'speech-detected', payload: wav }), at);
       return t0;`,
      [segment, offsets],
    );
  }

  // The answer requests of the transcript lane (the background jobs ask the chat function too).
  async function turnRequests(since) {
    return (await srv.control.requests({ path: '/functions/v1/chat', since }))
      .map((r) => ({ time: r.time, messages: JSON.parse(r.body).messages }))
      .filter((r) => String(r.messages.at(-1).content).startsWith('Them: '));
  }

  before(async () => {
    const wav = join(SPEECH, 'segment.wav');
    await run('espeak-ng', ['-w', wav, 'so what is your current role'], { timeout: 20_000 });
    segment = readFileSync(wav).toString('base64');
    ({ srv, run: app, s } = await startWithServer({ profile: 'listening', email: EMAIL }));
    await s.switchToLabel('main', 15_000);
    await s.waitFor(LISTEN, 20_000);
  });

  after(async () => {
    await app?.stop();
    await srv?.stop();
    rmSync(SPEECH, { recursive: true, force: true });
  });

  test('listening opens the panel at once, which waits for speech', async () => {
    await startListening();
    await eventually('the panel', async () => (await textOf('[data-testid="copilot-panel"]'))?.includes('Listening… captured speech will show up here.'));
    const toggle = await s.executeSync('return document.querySelector(\'[data-testid="panel-toggle"]\')?.getAttribute("aria-label");');
    assert.equal(toggle, 'Hide details');
    await eventually('the window grown to the panel', async () => (await s.windowRect()).height >= 600);
  });

  test('the level meter draws nothing while it hears silence', async () => {
    await startListening();
    // The page settles first (after a resize the meter's canvas and the panel's place follow
    // the new size); then silence keeps its level events coming, nothing on the page moves, so
    // nothing is drawn and no frame is asked for.
    await sleep(2000);
    const frames = await s.executeAsync(
      `const done = arguments[arguments.length - 1];
       const real = window.requestAnimationFrame;
       let n = 0;
       const stacks = [];
       window.requestAnimationFrame = (fn) => { n++; stacks.push(String(new Error().stack).split(String.fromCharCode(10)).slice(1, 4).join(' < ')); return real.call(window, fn); };
       setTimeout(() => { window.requestAnimationFrame = real; done({ n, stacks }); }, 3000);`,
      [],
      10_000,
    );
    assert.ok(frames.n <= 2, `${frames.n} animation frames asked for in 3 s of silence: ${frames.stacks.join('\n')}`);
  });

  test('two fragments whose transcriptions come back 900 ms apart are answered as one turn', async () => {
    await srv.control.script('chat', sse(['[SKIP]']));
    await startListening();
    const since = (await srv.control.requests()).at(-1)?.seq ?? 0;
    await srv.control.script('stt', { replies: [stt('so what is your', 600), stt('current role?', 1200)] });
    const t0 = await segmentsAt([0, 300]);
    const [turn] = await eventually('the turn asked', async () => {
      const r = await turnRequests(since);
      return r.length ? r : null;
    });
    await sleep(2500);
    const turns = await turnRequests(since);
    assert.deepEqual(
      turns.map((t) => t.messages.at(-1).content),
      ['Them: so what is your current role?'],
    );
    const answers = (await srv.control.requests({ path: '/functions/v1/stt', since })).map((r, i) => r.time + [600, 1200][i]);
    assert.ok(Math.abs(answers[1] - answers[0] - 900) < 150, `the answers came ${answers[1] - answers[0]} ms apart (t0 ${t0})`);
    const wait = turn.time - answers[1];
    assert.ok(wait >= 550 && wait <= 1600, `the turn was asked ${wait} ms after the second answer`);

    // The turn goes once: as the latest message, not again as history before it.
    const history = turn.messages.slice(1, -1).map((m) => String(m.content));
    assert.ok(!history.some((c) => c.includes('so what is your') || c.includes('current role?')), JSON.stringify(history));
  });

  test('a second fragment heard before the pause ran out joins the turn, however long its transcription takes', async () => {
    await srv.control.script('chat', sse(['[SKIP]']));
    await stopListening();
    await startListening();
    const since = (await srv.control.requests()).at(-1)?.seq ?? 0;
    // The second transcription answers 1.5 s after the first: longer than the pause that ends
    // a turn, though its speech was heard 300 ms after the first.
    await srv.control.script('stt', { replies: [stt('so what is your', 300), stt('current role?', 1500)] });
    await segmentsAt([0, 300]);
    await eventually('the turn asked', async () => (await turnRequests(since)).length > 0);
    await sleep(2500);
    assert.deepEqual(
      (await turnRequests(since)).map((t) => t.messages.at(-1).content),
      ['Them: so what is your current role?'],
    );
  });

  test('each heard line reaches the background jobs once, and the title is a title', async () => {
    await stopListening();
    await startListening();
    const since = (await srv.control.requests()).at(-1)?.seq ?? 0;
    const line = 'Tell me about a time you handled a conflict with a coworker and what you learned from it';
    // Every request gets an answer-style reply, the title request included.
    await srv.control.script('chat', sse(['- ✓ About "time you handled a conflict with a coworker", lead with the outcome\n', '- ✓ Then the steps']));
    await srv.control.script('stt', { replies: [stt(line)] });
    await segmentsAt([0]);
    await eventually('the heard line', async () => (await textOf(THREAD))?.includes(line));
    const jobs = await eventually(
      'the background jobs',
      async () => {
        const r = (await srv.control.requests({ path: '/functions/v1/chat', since })).map((x) => String(JSON.parse(x.body).messages.at(-1).content));
        const asked = r.filter((c) => /^(Conversation transcript so far:|Transcript:|Conversation so far:)\n/.test(c));
        return asked.length >= 3 ? asked : null;
      },
      20_000,
    );
    for (const text of jobs) assert.equal(text.split(line).length - 1, 1, text);

    // The answer card says which kind of answer it is.
    await eventually('the answer', async () => (await textOf(THREAD))?.includes('Then the steps'));
    assert.ok((await textOf(`${THREAD} [data-testid="triage-heading"]`))?.includes('Suggested reply'));

    const [row] = await eventually(
      'the stored title',
      async () => {
        const r = await s.executeAsync(
          `const done = arguments[arguments.length - 1];
         window.__TAVELIN_DATA__.select("SELECT title FROM conversations WHERE id LIKE 'sysaudio_conv%' AND deleted_at IS NULL ORDER BY updated_at DESC LIMIT 1").then(done, () => done([]));`,
        );
        return r.length && r[0].title !== line ? r : null;
      },
      20_000,
    );
    assert.equal(row.title, 'About time you handled a conflict…');
  });

  test('with real speech, a slow first transcription holds back neither the second one nor the turn', async () => {
    await srv.control.script('chat', sse(['[SKIP]']));
    await stopListening();
    await startListening();
    const since = (await srv.control.requests()).at(-1)?.seq ?? 0;
    // Two phrases with a pause between them long enough for the speech detector to cut two
    // segments, but short enough for one turn.
    const phrases = [];
    for (const [i, text] of ['so what is your', 'current role?'].entries()) {
      const file = join(SPEECH, `phrase-${i}.wav`);
      await run('espeak-ng', ['-w', file, text], { timeout: 20_000 });
      phrases.push(readFileSync(file));
    }
    const wav = join(SPEECH, 'two-phrases.wav');
    writeFileSync(wav, joinWavs(phrases, 1.5));
    // The first transcription is held for 5 s; the second answers at once.
    const HELD_MS = 5000;
    await srv.control.script('stt', { replies: [stt('so what is your', HELD_MS), stt('current role?')] });
    await sleep(1500);
    await run('paplay', ['--device=speakers', wav], { timeout: 30_000 });

    const [first, second] = await eventually(
      'both transcriptions asked',
      async () => {
        const r = await srv.control.requests({ path: '/functions/v1/stt', since });
        return r.length >= 2 ? r : null;
      },
      30_000,
    );
    // The second segment's request went out while the first was still waiting for its answer.
    assert.ok(second.time < first.time + HELD_MS, `the second transcription was asked ${second.time - first.time} ms after the first, held for ${HELD_MS} ms`);

    await eventually('the turn asked', async () => (await turnRequests(since)).length > 0, 30_000);
    await sleep(2500);
    assert.deepEqual(
      (await turnRequests(since)).map((t) => t.messages.at(-1).content),
      ['Them: so what is your current role?'],
    );
    // The transcript holds the lines in the order they were spoken.
    const thread = await textOf(THREAD);
    assert.ok(thread.indexOf('so what is your') >= 0 && thread.indexOf('so what is your') < thread.indexOf('current role?'), thread);
  });

  test('after the overlay page reloads while listening, nothing listens behind it and listening again answers', async () => {
    await startListening();
    assert.equal((await s.invoke('get_capture_status')).value, true);
    await s.request('POST', '/refresh', {});
    await s.waitFor(LISTEN, 20_000);
    // The page that went away stopped its capture; the new one starts from "Start listening".
    await eventually('the capture stopped', async () => (await s.invoke('get_capture_status')).value === false, 10_000);
    assert.equal(await listening(), false);
    assert.equal(await s.executeSync(`return document.querySelector('${LISTEN}').getAttribute('aria-label');`), 'Start listening');

    await srv.control.script('stt', { replies: [stt('What did you ship last quarter?')] });
    await srv.control.script('chat', sse(['[ANSWER]\n', 'The billing migration.']));
    await startListening();
    const since = (await srv.control.requests()).at(-1)?.seq ?? 0;
    // Real speech this time, through the sink the capture hears.
    const wav = join(SPEECH, 'after-reload.wav');
    await run('espeak-ng', ['-w', wav, 'What did you ship last quarter?'], { timeout: 20_000 });
    await sleep(1500);
    await run('paplay', ['--device=speakers', wav], { timeout: 30_000 });
    await eventually('a transcription request', async () => (await srv.control.requests({ path: '/functions/v1/stt', since })).length > 0);
    await eventually('the answer', async () => (await textOf(THREAD))?.includes('The billing migration.'));
  });
});
