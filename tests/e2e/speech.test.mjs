// Speech playback, spoken answers and model answers in the real program: the read-aloud button
// asks the local server's "tts" for each chunk and plays the audio on the sound server's sink,
// even when the audio arrives long after the click; with "tts" unavailable the web view's own
// voice is heard instead, sentence by sentence to the end of the answer. A spoken answer (espeak-ng into the microphone) is recorded through
// Web Audio and reaches "stt" as WAV. A model answer's code panel runs the bundled editor under
// the page's content policy, and its diagram is drawn.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { eventually } from './lib/eventually.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { toneWav } from './lib/wav.mjs';
import { TAVELIN_BIN, startTavelin } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const EMAIL = 'speech-e2e@example.com';
const RATE = 16_000;
const FRAME = RATE / 20; // 50 ms
const TONE_HZ = 880;

function builtModule(source) {
  const manifest = JSON.parse(readFileSync(path.join(ROOT, 'web/dist/.vite/manifest.json'), 'utf8'));
  const entry = manifest[source];
  assert.ok(entry, `${source} is not in the web build's manifest`);
  return `/${entry.file}`;
}

// Power of one frequency in a frame (Goertzel), relative to the frame's whole power.
function toneShare(frame, hz) {
  const k = (2 * Math.PI * hz) / RATE;
  const coeff = 2 * Math.cos(k);
  let s1 = 0;
  let s2 = 0;
  let total = 0;
  for (const x of frame) {
    const s = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
    total += x * x;
  }
  const power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return total > 0 ? (2 * power) / (frame.length * total) : 0;
}

// What the default sink plays, read from its monitor as 16 kHz mono, with the time each piece
// arrived.
function listenToSink() {
  const child = spawn('parec', ['--device=speakers.monitor', '--raw', '--format=s16le', `--rate=${RATE}`, '--channels=1', '--latency-msec=20'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let pending = Buffer.alloc(0);
  const frames = [];
  child.stdout.on('data', (d) => {
    pending = Buffer.concat([pending, d]);
    while (pending.length >= FRAME * 2) {
      const samples = new Int16Array(FRAME);
      for (let i = 0; i < FRAME; i++) samples[i] = pending.readInt16LE(i * 2);
      pending = pending.subarray(FRAME * 2);
      let sum = 0;
      for (const x of samples) sum += x * x;
      frames.push({ at: Date.now(), rms: Math.sqrt(sum / FRAME), samples });
    }
  });
  return {
    // Frames loud enough to be sound, heard at or after `since` (ms since the epoch).
    loud: (since = 0, threshold = 300) => frames.filter((f) => f.at >= since && f.rms > threshold),
    stop: () => child.kill('SIGTERM'),
  };
}

describe('speech playback in the real web view', () => {
  let srv;
  let app;
  let s;
  let sink;

  before(async () => {
    ({ srv, run: app, s } = await startWithServer({ profile: 'speech', email: EMAIL }));
    await s.switchToLabel('dashboard');
    sink = listenToSink();
  });

  after(async () => {
    sink?.stop();
    await app?.stop();
    await srv?.stop();
  });

  // A read-aloud button for `content` in the dashboard, with the page voice's calls counted.
  async function mountButton(id, content) {
    const r = await s.executeAsync(
      `const [modulePath, id, content, done] = arguments;
       import(modulePath).then((m) => {
         window.__spoken ??= [];
         if (!window.__spyInstalled) {
           window.__logs = [];
           for (const level of ['warn', 'error']) {
             const original = console[level].bind(console);
             console[level] = (...a) => { window.__logs.push(level + ': ' + a.map(String).join(' ')); original(...a); };
           }
           const speak = window.speechSynthesis.speak.bind(window.speechSynthesis);
           window.__spokenAt = [];
           window.speechSynthesis.speak = (u) => { window.__spoken.push(u.text); window.__spokenAt.push(Date.now()); speak(u); };
           window.__spyInstalled = true;
         }
         document.querySelectorAll('[data-speak-probe]').forEach((e) => e.remove());
         const host = document.createElement('div');
         host.id = id;
         host.dataset.speakProbe = '';
         host.style.cssText = 'position:fixed;top:8px;left:8px;z-index:2147483647;background:white';
         document.body.appendChild(host);
         m.mountSpeakButton(host, { content });
         done(true);
       }, (e) => done(String(e)));`,
      [builtModule('src/practice/standalone.tsx'), id, content],
    );
    assert.equal(r, true);
    return s.waitFor(`#${id} button`);
  }

  // The sink has been quiet for a second (what played before has drained through the monitor).
  const quiet = () => eventually(() => sink.loud(Date.now() - 1_000).length === 0, { what: 'a quiet sink', timeoutMs: 15_000, intervalMs: 100 });

  const stateOf = (id) => s.executeSync('return document.querySelector(arguments[0]).getAttribute("data-state");', [`#${id} button`]);

  test('scripted "tts" audio that arrives 13 s after the click is played on the sink', { timeout: 90_000 }, async () => {
    await srv.control.script('tts', {
      status: 200,
      headers: { 'Content-Type': 'audio/wav' },
      bodyBase64: toneWav(2, { hz: TONE_HZ, amplitude: 12_000 }).toString('base64'),
      delayMs: 13_000,
    });
    const button = await mountButton('late', 'Hello.');
    await quiet();

    const clicked = Date.now();
    await s.click(button);
    assert.equal(await stateOf('late'), 'loading');
    await eventually(async () => (await stateOf('late')) === 'speaking', { what: 'speech to start', timeoutMs: 30_000, intervalMs: 100 });
    const startedAfter = Date.now() - clicked;
    assert.ok(startedAfter >= 13_000, `speech started ${startedAfter} ms after the click`);

    // The tone is heard, not the page voice.
    await eventually(() => sink.loud(clicked).filter((f) => toneShare(f.samples, TONE_HZ) > 0.5).length >= 10, {
      what: 'the scripted tone on the sink',
      timeoutMs: 20_000,
      intervalMs: 100,
    });
    const first = sink.loud(clicked)[0];
    assert.ok(first.at - clicked >= 13_000, `sound reached the sink ${first.at - clicked} ms after the click`);
    await eventually(async () => (await stateOf('late')) === 'idle', { what: 'the button to return to idle', timeoutMs: 20_000, intervalMs: 100 });
    assert.deepEqual(await s.executeSync('return window.__spoken;'), []);

    const [request] = await srv.control.requests({ path: '/functions/v1/tts' });
    assert.deepEqual(JSON.parse(request.body), { text: 'Hello.', voice: 'nova', format: 'mp3', speed: 1.15 });
  });

  test('with "tts" at 503 every chunk is spoken by the web view\'s voice, heard on the sink', { timeout: 90_000 }, async () => {
    await srv.control.script('tts', { status: 503, body: { error: 'Speech is not available' } });
    const button = await mountButton('fallback', 'Tell me about yourself.');
    await quiet();
    const clicked = Date.now();
    await s.click(button);
    assert.notEqual(await stateOf('fallback'), 'idle');
    await eventually(() => sink.loud(clicked).length >= 5, { what: 'the page voice on the sink', timeoutMs: 20_000, intervalMs: 100 });
    // Speech, not a tone.
    const heard = sink.loud(clicked);
    assert.ok(heard.filter((f) => toneShare(f.samples, TONE_HZ) > 0.5).length < heard.length / 2);
    await eventually(async () => (await stateOf('fallback')) === 'idle', { what: 'the button to return to idle', timeoutMs: 30_000, intervalMs: 100 });
    assert.deepEqual(await s.executeSync('return window.__spoken;'), ['Tell me about yourself.'], await s.executeSync('return window.__logs.join("\\n");'));
  });
  test('with "tts" failing, an answer of several sentences is spoken to its end by the web view\'s voice and the button comes back', { timeout: 120_000 }, async () => {
    await srv.control.script('tts', { status: 503, body: { error: 'Speech is not available' } });
    const sentences = ['Tell me about yourself.', 'Then say why you want this job.', 'Finish with a question for us.'];
    const button = await mountButton('several', sentences.join(' '));
    await quiet();
    await s.executeSync('window.__spoken.length = 0; window.__spokenAt.length = 0; return true;');
    const clicked = Date.now();
    await s.click(button);
    // Each sentence is its own utterance, and the last one is heard.
    await eventually(async () => (await s.executeSync('return window.__spoken.length;')) === sentences.length, {
      what: 'every sentence handed to the voice',
      timeoutMs: 45_000,
      intervalMs: 100,
    });
    const lastAt = (await s.executeSync('return window.__spokenAt;')).at(-1);
    await eventually(() => sink.loud(lastAt).length >= 5, { what: 'the last sentence on the sink', timeoutMs: 20_000, intervalMs: 100 });
    await eventually(async () => (await stateOf('several')) === 'idle', { what: 'the button to return to idle', timeoutMs: 45_000, intervalMs: 100 });
    const seen = await s.executeSync(
      'const b = document.querySelector("#several button"); return { text: b.textContent, title: b.title, spoken: window.__spoken, logs: window.__logs };',
    );
    assert.deepEqual(seen.spoken, sentences, seen.logs.join('\n'));
    assert.match(seen.text, /Listen to this answer/);
    assert.equal(seen.title, 'Listen');
    // No end was given up on: every utterance reported its own.
    assert.ok(!seen.logs.some((l) => /never reported the end/.test(l)), seen.logs.join('\n'));
    assert.ok(sink.loud(clicked).length >= 15, 'the voice was heard');
  });
});

describe('a spoken answer recorded in the real web view', () => {
  let srv;
  let app;
  let s;
  const scratch = mkdtempSync(path.join(tmpdir(), 'tavelin-speech-answer-'));

  before(async () => {
    ({ srv, run: app, s } = await startWithServer({ profile: 'speech-answer', email: 'speech-answer-e2e@example.com' }));
    await s.switchToLabel('dashboard');
  });
  after(async () => {
    await app?.stop();
    await srv?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  test('speech into the microphone is recorded as 16 kHz mono WAV and sent to "stt" as it is', { timeout: 90_000 }, async () => {
    await srv.control.script('stt', { status: 200, body: { transcript: 'I led the migration.' } });
    const wav = path.join(scratch, 'answer.wav');
    await promisify(execFile)('espeak-ng', ['-w', wav, 'I led the migration of our billing system to the new platform.'], { timeout: 20_000 });

    const started = await s.executeAsync(
      `const [modulePath, done] = arguments;
       import(modulePath).then(async (m) => {
         const stream = await navigator.mediaDevices.getUserMedia({ audio: { autoGainControl: false, echoCancellation: false, noiseSuppression: false } });
         window.__recording = m.startAnswerRecording(stream);
         window.__speech = m;
         done({ ok: true, recorder: typeof MediaRecorder === 'function' && MediaRecorder.isTypeSupported('audio/webm') });
       }).catch((e) => done({ ok: false, error: String(e) }));`,
      [builtModule('src/practice/standalone.tsx')],
    );
    assert.equal(started.ok, true, started.error);
    // The reason for recording through Web Audio.
    assert.equal(started.recorder, false);
    const playing = promisify(execFile)('paplay', ['--device=micsink', wav], { timeout: 30_000 });
    // The meter moves off its floor while the answer is spoken.
    await eventually(async () => (await s.executeSync('return Math.max(...window.__recording.levels());')) > 20, {
      what: 'the level meter to move',
      timeoutMs: 15_000,
      intervalMs: 50,
    });
    await playing;
    const result = await s.executeAsync(
      `const done = arguments[arguments.length - 1];
       (async () => {
         const out = window.__recording.stop();
         const bytes = new Uint8Array(await out.blob.arrayBuffer());
         const view = new DataView(bytes.buffer);
         let sum = 0;
         const n = (bytes.length - 44) / 2;
         for (let i = 0; i < n; i++) sum += view.getInt16(44 + i * 2, true) ** 2;
         const transcript = await window.__speech.backendTranscribe(out.blob);
         return { type: out.blob.type, size: bytes.length, head: String.fromCharCode(...bytes.slice(0, 4)), rate: view.getUint32(24, true),
                  channels: view.getUint16(22, true), bits: view.getUint16(34, true), rms: Math.sqrt(sum / Math.max(1, n)), samples: out.sampleCount, transcript };
       })().then(done, (e) => done({ error: String(e) }));`,
      [],
      60_000,
    );
    assert.equal(result.error, undefined, result.error);
    assert.equal(result.type, 'audio/wav');
    assert.equal(result.head, 'RIFF');
    assert.deepEqual([result.rate, result.channels, result.bits], [16_000, 1, 16]);
    assert.ok(result.samples > 0);
    assert.ok(result.rms > 100, `the recording is silent (rms ${result.rms})`);
    assert.equal(result.transcript, 'I led the migration.');

    const [request] = await srv.control.requests({ path: '/functions/v1/stt' });
    assert.equal(request.headers['content-type'], 'audio/wav');
    assert.equal(request.bodySize, result.size);
    assert.equal(Buffer.from(request.bodyBase64, 'base64').subarray(0, 4).toString(), 'RIFF');
  });
});

describe('a model answer in the real web view', () => {
  let app;
  let s;

  before(async () => {
    app = await startTavelin({ profile: 'model-answer' });
    s = app.session;
    await s.switchToLabel('dashboard');
    // Every worker the page starts, its errors and the messages it sends back.
    await s.executeSync(`
      window.__workers = [];
      const PageWorker = window.Worker;
      window.Worker = class extends PageWorker {
        constructor(url, options) {
          super(url, options);
          const seen = { url: String(url), errors: 0, messages: 0 };
          window.__workers.push(seen);
          this.addEventListener('error', () => seen.errors++);
          this.addEventListener('message', () => seen.messages++);
        }
      };
      return true;`);
  });
  after(async () => app?.stop());

  test('its code panel runs the bundled editor under the content policy, and its diagram is drawn', { timeout: 60_000 }, async () => {
    const code = [
      'def two_sum(nums, target):',
      '    seen = {}',
      '    for i, n in enumerate(nums):',
      '        if target - n in seen:',
      '            return [seen[target - n], i]',
      '        seen[n] = i',
    ].join('\n');
    const markdown = `Use a map.\n\n\`\`\`python\n${code}\n\`\`\`\n\n\`\`\`mermaid\ngraph TD\nA[Input] --> B[Map]\n\`\`\``;
    const r = await s.executeAsync(
      `const [modulePath, markdown, done] = arguments;
       window.__violations = [];
       document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));
       import(modulePath).then((m) => {
         const host = document.createElement('div');
         host.id = 'answer';
         host.style.width = '700px';
         document.body.appendChild(host);
         m.mountModelAnswer(host, { markdown, category: 'coding' });
         done(true);
       }, (e) => done(String(e)));`,
      [builtModule('src/practice/standalone.tsx'), markdown],
    );
    assert.equal(r, true);
    await s.waitFor('#answer [data-code-panel] .monaco-editor .view-lines', 30_000);
    await s.waitFor('#answer [aria-label="Mermaid chart"] svg', 30_000);
    const seen = await s.executeSync(`
      const panel = document.querySelector('#answer [data-code-panel]');
      return {
        panels: document.querySelectorAll('#answer [data-code-panel]').length,
        title: panel.querySelector('figcaption').textContent,
        height: panel.querySelector('[data-testid="code-panel-body"]').getBoundingClientRect().height,
        lines: panel.querySelectorAll('.view-line').length,
        text: panel.querySelector('.view-lines').textContent,
        readOnly: panel.querySelector('textarea') ? panel.querySelector('textarea').readOnly : null,
        dark: !!panel.querySelector('.monaco-editor.vs-dark'),
        offsite: performance.getEntriesByType('resource').filter((e) => !e.name.startsWith('tavelin://')).map((e) => e.name),
        violations: window.__violations,
      };`);
    assert.equal(seen.panels, 1);
    assert.match(seen.title, /solution\.py/);
    assert.match(seen.title, /PYTHON/);
    assert.equal(seen.height, 6 * 19 + 20);
    assert.equal(seen.lines, 6);
    assert.match(seen.text.replace(/\s+/g, ' '), /def two_sum\(nums, target\):/);
    assert.equal(seen.dark, true);
    assert.deepEqual(seen.offsite, []);
    assert.deepEqual(seen.violations, []);
  });

  test('an editable editor takes typing and offers the words of its text from its own worker', { timeout: 60_000 }, async () => {
    const r = await s.executeAsync(
      `const [modulePath, done] = arguments;
       import(modulePath).then((m) => {
         const host = document.createElement('div');
         host.id = 'editable';
         host.style.width = '600px';
         document.body.appendChild(host);
         m.mountCodeEditor(host, { value: 'const seenBefore = new Set();\\n', language: 'javascript', height: 200 });
         done(true);
       }, (e) => done(String(e)));`,
      [builtModule('src/practice/standalone.tsx')],
    );
    assert.equal(r, true);
    await s.waitFor('#editable .monaco-editor .view-lines', 30_000);
    await s.click(await s.find('#editable .view-lines'));
    await s.type(await s.find('#editable textarea'), 'seenB');
    await s.waitFor('#editable .suggest-widget.visible .monaco-list-row', 20_000);
    const offered = await s.executeSync("return [...document.querySelectorAll('#editable .suggest-widget .monaco-list-row')].map((e) => e.getAttribute('aria-label'));");
    assert.ok(
      offered.some((label) => /seenBefore/.test(label)),
      JSON.stringify(offered),
    );
    assert.match(await s.executeSync("return document.querySelector('#editable').dataset.value;"), /seenB/);
    // The words came from the editor's own worker, a file of the program, which answered.
    const workers = await s.executeSync('return window.__workers;');
    assert.equal(workers.length, 1, JSON.stringify(workers));
    assert.match(workers[0].url, /^\/assets\/editor\.worker-[\w-]+\.js$/);
    assert.equal(workers[0].errors, 0);
    assert.ok(workers[0].messages > 0, JSON.stringify(workers));
  });
});
