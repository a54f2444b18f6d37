// Interview practice in the real program against the local server, which scripts "chat", "tts"
// and "stt": an interview of two prepared questions, the first spoken at once with no model call
// and heard on the sound server's sink, answered aloud (espeak-ng into the microphone) and the
// second by typing; then the graded report, the result under "Results" and the conversation
// "Interview Practice: <title>" in the history.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { eventually as poll } from './lib/eventually.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { toneWav } from './lib/wav.mjs';
import { TAVELIN_BIN, WebDriverError, keepArtifact } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const ORIGIN = 'tavelin://localhost';
const EMAIL = 'practice-e2e@example.com';
const RATE = 16_000;
const FRAME = RATE / 20;
const run = promisify(execFile);
const DIR = mkdtempSync(path.join(tmpdir(), 'tavelin-practice-'));

const TEMPLATE = {
  id: 'custom-m0000000-e2eaa',
  title: 'E2E Interview',
  roleLevel: 'Backend Engineer',
  focusAreas: ['APIs'],
  customQuestions: ['Tell me about a migration you led.', 'Why do you want this role?'],
};

function eventually(what, fn, timeoutMs = 20_000) {
  return poll(fn, { what, timeoutMs, intervalMs: 100, retries: (err) => err instanceof WebDriverError });
}

// Loud frames of what the default sink plays, with the time each arrived.
function listenToSink() {
  const child = spawn('parec', ['--device=speakers.monitor', '--raw', '--format=s16le', `--rate=${RATE}`, '--channels=1', '--latency-msec=20'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let pending = Buffer.alloc(0);
  const frames = [];
  child.stdout.on('data', (d) => {
    pending = Buffer.concat([pending, d]);
    while (pending.length >= FRAME * 2) {
      let sum = 0;
      for (let i = 0; i < FRAME; i++) sum += pending.readInt16LE(i * 2) ** 2;
      pending = pending.subarray(FRAME * 2);
      frames.push({ at: Date.now(), rms: Math.sqrt(sum / FRAME) });
    }
  });
  return { loud: (since) => frames.filter((f) => f.at >= since && f.rms > 300), stop: () => child.kill('SIGTERM') };
}

function sse(text) {
  return {
    status: 200,
    headers: { 'Content-Type': 'text/event-stream' },
    pieces: [{ data: `data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\n` }, { data: 'data: [DONE]\n\n' }],
  };
}

describe('interview practice', () => {
  let srv;
  let app;
  let s;
  let sink;

  before(async () => {
    ({ srv, run: app, s } = await startWithServer({ profile: 'practice', email: EMAIL }));
    await s.switchToLabel('dashboard');
    sink = listenToSink();
  });

  after(async () => {
    sink?.stop();
    await app?.stop();
    await srv?.stop();
    rmSync(DIR, { recursive: true, force: true });
  });

  async function xpath(expression, what = expression) {
    return eventually(what, async () => {
      try {
        return Object.values(await s.request('POST', '/element', { using: 'xpath', value: expression }))[0];
      } catch (err) {
        if (err instanceof WebDriverError && err.error === 'no such element') return null;
        throw err;
      }
    });
  }
  const button = (text, scope = '') => xpath(`${scope}//button[normalize-space(.)=${JSON.stringify(text)}]`, `the button "${text}"`);
  const questionText = () => s.executeSync("const e = document.querySelector('[data-testid=behavioral-question]'); return e ? e.textContent : null;");
  const requests = async (fn) => srv.control.requests({ path: `/functions/v1/${fn}` });

  test('a prepared question spoken with no chat call, a spoken and a typed answer, the report, "Results" and the stored conversation', { timeout: 180_000 }, async () => {
    await srv.control.script('tts', { status: 200, headers: { 'Content-Type': 'audio/wav' }, bodyBase64: toneWav(1, { hz: 880, amplitude: 12_000 }).toString('base64') });
    await srv.control.script('stt', { status: 200, body: { transcript: 'I led the migration of our billing system.' } });
    await srv.control.script(
      'chat',
      sse(
        JSON.stringify({
          overallScore: 4,
          overallSummary: 'Specific and well structured.',
          strengths: ['Clear ownership'],
          improvements: ['Quantify results'],
          recommendations: ['Add numbers'],
          questions: [
            { score: 4, strengths: ['Owned it'], improvements: ['Numbers'], modelAnswerHint: 'Scope, actions, outcome.', modelAnswer: '**Situation** We moved billing.' },
            { score: 3, modelAnswerHint: 'Tie it to the mission.', modelAnswer: 'I want this role because…' },
          ],
        }),
      ),
    );
    await s.executeSync('localStorage.setItem("interview_templates_v1", arguments[0]); return true;', [JSON.stringify([TEMPLATE])]);
    await s.navigate(`${ORIGIN}/interview-practice`);
    await xpath(`//article[@aria-label=${JSON.stringify(TEMPLATE.title)}]`, 'the set-up screen');
    keepArtifact('practice-setup.png', await s.screenshot());

    const card = `//article[@aria-label=${JSON.stringify(TEMPLATE.title)}]`;
    await s.click(await xpath(`${card}//button[contains(normalize-space(.), "Details")]`, 'the template card'));
    const clicked = Date.now();
    await s.click(await button('Start practice', card));

    // The first prepared question, verbatim, spoken through "tts" and heard; no chat call.
    await eventually('the first question', async () => (await questionText()) === TEMPLATE.customQuestions[0]);
    await eventually('a tts request for the question', async () => (await requests('tts')).length >= 1);
    const [spoken] = await requests('tts');
    assert.deepEqual(JSON.parse(spoken.body), { text: TEMPLATE.customQuestions[0], voice: 'nova', format: 'mp3', speed: 1.15 });
    await eventually('the question on the sink', () => sink.loud(clicked).length >= 5);
    assert.deepEqual(await requests('chat'), []);

    // Answer aloud: espeak-ng into the microphone while recording.
    const wav = path.join(DIR, 'answer.wav');
    await run('espeak-ng', ['-w', wav, 'I led the migration of our billing system to the new platform.'], { timeout: 20_000 });
    await s.click(await button('Start recording'));
    const stop = await button('Stop & review');
    await run('paplay', ['--device=micsink', wav], { timeout: 30_000 });
    await s.click(stop);
    await eventually('the transcript in the draft', async () =>
      (await s.executeSync("const e = document.querySelector('[data-testid=answer-input] .ProseMirror'); return e ? e.textContent : '';")).includes(
        'I led the migration of our billing system.',
      ),
    );
    const [stt] = await requests('stt');
    assert.equal(stt.headers['content-type'], 'audio/wav');
    assert.ok(stt.bodySize > 44 + 16_000, `the recording holds ${stt.bodySize} bytes`);
    keepArtifact('practice-session.png', await s.screenshot());
    await s.click(await button('Next'));

    // The second question, answered by typing.
    await eventually('the second question', async () => (await questionText()) === TEMPLATE.customQuestions[1]);
    assert.deepEqual(await requests('chat'), []);
    await s.click(await xpath('//*[@role="tab" and contains(normalize-space(.), "Type")]', 'the Type tab'));
    const editor = await s.waitFor('[data-testid=answer-input] .ProseMirror', 15_000);
    await s.click(editor);
    await s.type(editor, 'Because the mission matters to me.');
    await s.click(await button('Next'));

    // Two of two answered: graded, saved, and shown.
    await xpath('//h2[normalize-space(.)="Assessment: E2E Interview"]', 'the report');
    const [grading] = (await requests('chat')).map((r) => JSON.parse(r.body));
    const transcript = grading.messages.at(-1).content;
    assert.match(
      transcript,
      /Q1: Tell me about a migration you led\.\nA1: I led the migration of our billing system\.\n {2}Q2: Why do you want this role\?\nA2: Because the mission matters to me\./,
    );
    assert.ok(await s.executeSync("return document.body.textContent.includes('Specific and well structured.');"));
    keepArtifact('practice-report.png', await s.screenshot());

    const results = JSON.parse(await s.executeSync('return localStorage.getItem("interview_results_v1");'));
    assert.equal(results.length, 1);
    assert.equal(results[0].templateTitle, 'E2E Interview');

    // Under "Results", and opened again from there.
    await s.click(await button('Choose another'));
    await s.click(await xpath('//*[@role="tab" and normalize-space(.)="Results"]', 'the Results tab'));
    const resultCard = '//article[@aria-label="E2E Interview"]';
    await s.click(await button('View results', resultCard));
    await xpath('//h2[normalize-space(.)="Assessment: E2E Interview"]', 'the report from the results');

    // The conversation in the history.
    const conversation = await eventually('the stored conversation', async () => {
      const rows = await s.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__TAVELIN_DATA__.getConversationSummaries().then((list) => done(list.filter((c) => c.title.startsWith('Interview Practice:'))), (e) => done(String(e)));`,
      );
      return Array.isArray(rows) && rows.length === 1 ? rows[0] : null;
    });
    assert.equal(conversation.title, 'Interview Practice: E2E Interview');
    assert.match(conversation.id, /^interview-[0-9a-z]+-[0-9a-z]{5}$/);
    assert.equal(conversation.messageCount, 5);
  });

  test('the question bank: companies with their counts, a mixed practice of two, and a search across them', { timeout: 90_000 }, async () => {
    await srv.control.rows('companies', [
      { id: 'c-acme', slug: 'acme', name: 'Acme', category: 'big_tech' },
      { id: 'c-beta', slug: 'beta', name: 'Beta', category: 'ai' },
      { id: 'c-none', slug: 'none', name: 'Quiet Co', category: 'fintech' },
    ]);
    const q = (id, company, category, question) => ({
      id,
      company_id: company,
      category,
      difficulty: 'medium',
      role_level: 'Software Engineer',
      question,
      model_answer: null,
      tags: [],
      source_url: null,
      reported_at: '2024-05-01T00:00:00Z',
      stage: null,
    });
    await srv.control.rows('interview_questions', [
      q('a1', 'c-acme', 'behavioral', 'Acme first: tell me about a conflict.'),
      q('a2', 'c-acme', 'behavioral', 'Acme second: a hard decision?'),
      q('b1', 'c-beta', 'behavioral', 'Beta first: why Beta?'),
    ]);
    await srv.control.script('tts', { status: 503, body: { error: 'no voice' } });
    await s.navigate(`${ORIGIN}/interview-practice`);
    await s.click(await xpath('//*[@role="tab" and normalize-space(.)="By company"]', 'the By company tab'));
    const acme = '//article[@aria-label="Acme"]';
    await xpath(`${acme}//*[normalize-space(.)="Behavioral 2"]`, 'the counts of Acme');
    await xpath('//article[@aria-label="Quiet Co"]//*[normalize-space(.)="Questions coming soon."]', 'an empty company');
    await s.click(await xpath(`${acme}//input[@type="checkbox"]`, 'the pick of Acme'));
    await s.click(await xpath('//article[@aria-label="Beta"]//input[@type="checkbox"]', 'the pick of Beta'));
    await s.click(await button('Practice mixed'));
    await xpath('//h2[normalize-space(.)="Mixed: Acme & Beta"]', 'the mixed session');
    // Round robin: Acme's first, then Beta's first.
    await eventually('the first mixed question', async () => (await questionText()) === 'Acme first: tell me about a conflict.');
    await s.click(await button('Next'));
    await eventually('the second mixed question', async () => (await questionText()) === 'Beta first: why Beta?');
    await s.click(await button('Exit'));

    const search = await s.waitFor('input[aria-label="Search the question bank"]', 15_000);
    await s.type(search, 'decision');
    await xpath('//button[normalize-space(.)="Practice these (1)"]', 'the filtered practice');
    await xpath('//article[@data-testid="question-card"]//button[normalize-space(.)="Open Acme →"]', 'the link to the company');
  });
});
